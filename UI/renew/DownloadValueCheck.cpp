/*
 * Judges the values a service reports for a file, without touching the disk or keeping state.
 * IsUsableResource and IsUsableImage combine the small checks on name, MD5 and size, so one bad
 * value refuses the whole record.
 */
#include "UI/renew/DownloadValueCheck.h"

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "app/PathUtil.h"
#include "base/TextConvert.h"

bool IsPlainServiceName(const std::string& name, bool refuseBlank)
{
    const std::wstring wide = base::WideFromUtf8(name);
    // Text that is no UTF-8 would not come back as the same name.
    if (base::Utf8FromWide(wide) != name || !IsPlainFileName(wide)) return false;
    // The ideographic space (0x3000) and the no-break space (0xA0) count as blanks too; in UTF-16
    // each is a single unit to compare.
    if (refuseBlank)
        for (wchar_t c : wide)
            if (c == L' ' || c == 0x3000 || c == 0xA0) return false;
    return true;
}

bool IsMd5Text(const std::string& text)
{
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool IsUsableFileSize(int64_t size)
{
    return size > 0 && size <= kLargestServiceFileBytes;
}

bool IsUsableResource(const RenewResourceInfo& resource, bool refuseBlank)
{
    return IsPlainServiceName(resource.file_name, refuseBlank) && IsMd5Text(resource.file_md5) &&
        IsUsableFileSize(resource.file_size);
}

bool IsUsableImage(const SystemImageMirror& image, bool refuseBlank)
{
    // The suffix is checked alone and again within the full name, which is 33 characters longer: a
    // suffix of 230 passes alone, but the name of 263 exceeds 255.
    return IsMd5Text(image.mirror_md5) && IsPlainServiceName(image.mirror_suffix, refuseBlank) &&
        IsPlainServiceName(image.mirror_md5 + "." + image.mirror_suffix, refuseBlank) &&
        IsUsableFileSize(image.mirror_size);
}
