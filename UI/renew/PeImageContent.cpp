/*
 * Supplies the pieces that WriteContent puts into the image: the identifier's values, the
 * product's "sid", the path of the installer program and the wallpapers. The functions share no
 * state; the ArchType computed by MakeInstallSystemConfig is what PeProgramSource later takes to
 * choose its folder.
 */
#include "UI/renew/PeImageContent.h"

#include "BLL/access/FileIni.h"
#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

namespace pe_content {

// Translates the catalogue's record into the installer's: UTF-8 texts become wide, and
// architecture, file type and system become numeric codes. The version keeps only its low 32 bits,
// so 4294967298 would be stored as 2.
InstallSystemConfig MakeInstallSystemConfig(const SelectedSystemImageInfo& image, const std::wstring& markerGuid,
                                            int winPeRunType, const std::wstring& productSellId)
{
    const SystemImageMirror& m = image.mirror;
    InstallSystemConfig c;
    c.Guid = markerGuid;
    c.ArchType = GetArchType(m.arch);
    c.ImageIndex = m.mirror_index;
    // The installer reads a 32-bit number; the catalogue's is wider.
    c.SystemVersion = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(m.mirror_version) & 0xFFFFFFFFu));
    c.SystemFileType = GetSystemFileType(m.mirror_suffix);
    c.InstallSystemType = GetInstallSystemType(image.system_val);
    c.WinPERunType = winPeRunType;
    c.SystemDisplayName = Utf8ToWide(image.system_val);
    c.VersionDisplayName = Utf8ToWide(m.mirror_name);
    // A bare file name: the installer finds it in the work folder's "image".
    c.ImagePath = Utf8ToWide(m.mirror_md5 + "." + m.mirror_suffix);
    c.ProductSellID = productSellId;
    return c;
}

std::wstring ReadProductSellId(const std::wstring& configIniPath)
{
    CFileIni ini;
    ini.SetFilePath(configIniPath);
    ini.SetSection(L"App");
    return ini.GetString(L"sid", L"001");
}

std::wstring PeProgramSource(const std::wstring& installRoot, int archType)
{
    // Only 2 selects x64; every other value, an unrecognised architecture included, gets the x86
    // program.
    return JoinPath(JoinPath(installRoot, archType == 2 ? L"x64" : L"x86"), kPeProgramName);
}

int WritePeWallpapers(HMODULE module, const std::wstring& folder)
{
    const struct {
        int id;
        const wchar_t* name;
    } pictures[] = {{201, L"img0.jpg"}, {202, L"img1.jpg"}};
    int written = 0;
    // Each picture stands alone: a failure moves on to the next one, so the result can be 0, 1 or
    // 2.
    for (const auto& p : pictures) {
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(p.id), L"RESDATA");
        if (!found) continue;
        const HGLOBAL loaded = LoadResource(module, found);
        // The pointer leads into the loaded module's own memory, so there is nothing to free and
        // it is valid only while the module stays loaded.
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        const DWORD size = SizeofResource(module, found);
        const std::wstring target = JoinPath(folder, p.name);
        // CREATE_ALWAYS empties a picture already in the image, so no old bytes remain behind a
        // shorter new one. The handle closes at the end of each pass, also on continue.
        base::UniqueFileHandle file(CreateFileW(path_seam::ResolvePath(target).c_str(), GENERIC_ALL, FILE_SHARE_WRITE,
                                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD done = 0;
        if (!bytes || !file) {
            if (!file) OV_LOG_LAST_ERROR(ui, err, "CreateFileW", target);
            OV_LOG_ERROR(L"复制PE背景图片资源失败：{}", p.id);
            continue;
        }
        // WriteFile can report success with fewer bytes than asked; comparing done with size makes
        // a short write a failure too.
        if (!OV_WIN32_BOOL(ui, err, target, WriteFile(file.get(), bytes, size, &done, nullptr)) || done != size) {
            OV_LOG_ERROR(L"复制PE背景图片资源失败：{}", p.id);
            continue;
        }
        ++written;
    }
    return written;
}

}  // namespace pe_content
