/*
 * Turns the text of a position into a reference and an offset per item. ParsePos splits at the
 * commas and hands each part to ParsePosItem, which takes off the mark and leaves the length to
 * SLayoutSize. Both write their result only on success, so a refused text leaves the caller's
 * value as it was.
 */
#include "kit/core/SPos.h"

namespace SOUI {

bool ParsePosItem(std::wstring_view text, SPosItem* out)
{
    SStringW s(text);
    s.Trim();
    if (s.IsEmpty()) return false;
    SPosItem item;
    int skip = 1;
    switch (s[0]) {
    case L'-':
        item.ref = PosRef::ParentFar;
        break;
    case L'|':
        item.ref = PosRef::Center;
        break;
    case L'%':
        item.ref = PosRef::Percent;
        break;
    case L'[':
        item.ref = PosRef::PrevFar;
        break;
    case L'{':
        item.ref = PosRef::PrevNear;
        break;
    case L']':
        item.ref = PosRef::NextNear;
        break;
    case L'}':
        item.ref = PosRef::NextFar;
        break;
    case L'@':
        item.ref = PosRef::Size;
        break;
    default:
        // Without a mark the first character belongs to the number: "12" keeps ParentNear and
        // parses whole, while "[12" parses "12" against PrevFar.
        skip = 0;
        break;
    }
    SStringW number = s.Mid(skip);
    if (!SLayoutSize::Parse(number.view(), &item.offset)) return false;
    // Special sizes are no positions: "-1" here is "1 from the far edge".
    if (item.ref == PosRef::ParentFar && item.offset.fSize < 0) return false;
    *out = item;
    return true;
}

bool ParsePos(std::wstring_view text, SPosSpec* out)
{
    auto parts = SplitString(SStringW(text), L',');
    SPosSpec pos;
    // Blank text is a valid spec with count 0; the check on the number of parts below would refuse
    // it.
    if (SStringW(text).Trim().IsEmpty()) {
        *out = pos;
        return true;
    }
    if (parts.size() != 2 && parts.size() != 4) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParsePosItem(parts[i].view(), &pos.items[i])) return false;
        if (pos.items[i].ref == PosRef::Size && i < 2) return false;
    }
    pos.count = int(parts.size());
    *out = pos;
    return true;
}

}  // namespace SOUI
