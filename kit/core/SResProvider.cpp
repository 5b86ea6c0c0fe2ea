/*
 * Fetches resource bytes and icons by type and name, either from a loaded module through the Win32
 * resource calls or from a map in memory. SplitResId cuts a combined id into the two strings the
 * providers take. In the memory provider everything, icons included, is found under one
 * "TYPE:NAME" key, so adding and looking up must both build it with Key.
 */
#include "kit/core/SResProvider.h"

#include <climits>

namespace SOUI {

void SplitResId(const SStringW& id, SStringW* type, SStringW* name, LPCWSTR defType)
{
    auto parts = SplitString(id, L':');
    if (parts.size() == 2) {
        *type = parts[0];
        *name = parts[1];
    } else {
        *type = defType;
        *name = id;
    }
}

bool SResProviderPE::Init(HINSTANCE module)
{
    m_module = module;
    return module != nullptr;
}

HRSRC SResProviderPE::Find(LPCWSTR type, LPCWSTR name) const
{
    // Empty strings are turned away here along with null, so callers need only handle a null
    // result.
    if (!m_module || !type || !name || !*type || !*name) return nullptr;
    // FindResourceW upper-cases string names and types itself, which makes
    // "uidef" find the UIDEF type that the resource compiler stored.
    return FindResourceW(m_module, name, type);
}

bool SResProviderPE::HasResource(LPCWSTR type, LPCWSTR name)
{
    return Find(type, name) != nullptr;
}

bool SResProviderPE::GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out)
{
    HRSRC res = Find(type, name);
    if (!res) return false;
    DWORD size = SizeofResource(m_module, res);
    HGLOBAL global = LoadResource(m_module, res);
    const void* data = global ? LockResource(global) : nullptr;
    // A null pointer is a failure only when the resource has a size; an empty one succeeds with an
    // empty vector. The locked data belongs to the module and needs no release.
    if (!data && size) return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    out->assign(bytes, bytes + size);
    return true;
}

HICON SResProviderPE::LoadIcon(LPCWSTR name, int cx, int cy)
{
    // The default-size flag is set only when both sizes are 0. With just one of them 0, LoadImage
    // takes that dimension from the resource itself.
    if (!m_module || !name) return nullptr;
    // LoadImage picks the best image of the group for the asked size.
    return static_cast<HICON>(LoadImageW(m_module, name, IMAGE_ICON, cx, cy, cx || cy ? 0 : LR_DEFAULTSIZE));
}

SStringW SResProviderMem::Key(LPCWSTR type, LPCWSTR name)
{
    SStringW k(type);
    k += L':';
    k += name;
    return k;
}

void SResProviderMem::Add(LPCWSTR type, LPCWSTR name, const void* data, size_t size)
{
    const BYTE* b = static_cast<const BYTE*>(data);
    // Adding the same type and name again, in whatever case, replaces the earlier bytes. The data
    // is copied, so the caller's buffer may go away afterwards.
    m_items[Key(type, name)] = std::vector<BYTE>(b, b + size);
}

void SResProviderMem::AddText(LPCWSTR type, LPCWSTR name, const wchar_t* text)
{
    SStringA utf8 = S_CW2A(text);
    // The length leaves out the terminating zero, so readers get bare text and must go by the
    // vector's size.
    Add(type, name, utf8.c_str(), size_t(utf8.GetLength()));
}

bool SResProviderMem::HasResource(LPCWSTR type, LPCWSTR name)
{
    return m_items.count(Key(type, name)) != 0;
}

bool SResProviderMem::GetRawBuffer(LPCWSTR type, LPCWSTR name, std::vector<BYTE>* out)
{
    auto it = m_items.find(Key(type, name));
    if (it == m_items.end()) return false;
    *out = it->second;
    return true;
}

HICON SResProviderMem::LoadIcon(LPCWSTR name, int cx, int cy)
{
    std::vector<BYTE> data;
    if (!GetRawBuffer(L"ICON", name, &data) || data.size() < 6) return nullptr;
    // An .ico file: a 6-byte header, then 16-byte entries (width, height,
    // ..., byte count at 8, image offset at 12). Take the entry nearest the
    // asked width.
    auto u16 = [&](size_t at) { return unsigned(data[at]) | (unsigned(data[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    unsigned count = u16(4);
    int want = cx ? cx : GetSystemMetrics(SM_CXICON);
    size_t best = 0;
    int bestDiff = INT_MAX;
    // The bound keeps every entry read inside the data, even when the header's count is too high:
    // 38 bytes hold two entries (6 + 16 * 2), and a third would need 54.
    for (unsigned i = 0; i < count && 6 + 16 * (i + 1) <= data.size(); ++i) {
        size_t e = 6 + 16 * i;
        // The width is a single byte, in which 0 stands for 256.
        int w = data[e] ? data[e] : 256;
        int diff = w > want ? w - want : want - w;
        // Only a strictly smaller difference wins, so the earlier entry is kept on a tie: for 32,
        // widths 16 and 48 both differ by 16 and the first is taken. Height plays no part.
        if (diff < bestDiff) bestDiff = diff, best = e;
    }
    // The first entry starts at 6, so 0 can only mean that no entry was found.
    if (!best) return nullptr;
    size_t bytes = u32(best + 8), offset = u32(best + 12);
    // The offset is tested first so that the subtraction cannot wrap; adding offset and bytes
    // instead could overflow where size_t has 32 bits.
    if (offset >= data.size() || bytes > data.size() - offset) return nullptr;
    return CreateIconFromResourceEx(data.data() + offset, DWORD(bytes), TRUE, 0x00030000, cx, cy, LR_DEFAULTCOLOR);
}

}  // namespace SOUI
