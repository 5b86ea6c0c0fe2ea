/*
 * Holds control ids in a sorted vector and strings, colours and dimensions in maps, and turns
 * attribute text into values through them. Colours and dimensions are parsed while loading, so the
 * lookups return finished values. The Resolve methods for colours and sizes try a literal first
 * and then a name, so a table entry cannot replace a literal.
 */
#include "kit/core/SNamedValues.h"

#include "kit/core/SValueParser.h"

#include <algorithm>
#include <cwchar>

namespace SOUI {

namespace {

template <class F> void ForEachEntry(SXmlNode table, F&& f)
{
    for (SXmlNode c = table.FirstChild(); c; c = c.NextSibling()) {
        SXmlAttr nameAttr = c.Attribute(L"name");
        SStringW name = nameAttr ? nameAttr.Value() : c.Name();
        SXmlAttr valueAttr = c.Attribute(L"value");
        f(name, valueAttr ? valueAttr.Value() : c.Text());
    }
}

// "@kind/name" gives name; anything else gives an empty string.
SStringW RefName(const SStringW& value, const wchar_t* kind)
{
    // The prefix is matched ignoring case, and at least one character must follow it: "@dim/gap"
    // gives "gap", while "@dim/" gives an empty string.
    SStringW prefix(L"@");
    prefix += kind;
    prefix += L'/';
    if (value.GetLength() > prefix.GetLength() && value.Left(prefix.GetLength()).EqualsNoCase(prefix.view()))
        return value.Mid(prefix.GetLength());
    return SStringW();
}

}  // namespace

// Replaces the whole table. With `sorted` set, the order is taken on trust, and IdOfName's binary
// search misses names if the rows are not in wcscmp order.
void SNamedValues::SetNamedIds(const SNamedID* rows, int count, bool sorted)
{
    m_ids.clear();
    for (int i = 0; i < count; ++i)
        if (rows[i].name) m_ids.push_back({rows[i].name, rows[i].id});
    if (!sorted)
        std::sort(m_ids.begin(), m_ids.end(), [](const Row& a, const Row& b) { return wcscmp(a.name, b.name) < 0; });
}

// Finds the first row not below `name`, which still has to be compared, since it may be the next
// larger name.
int SNamedValues::IdOfName(const wchar_t* name) const
{
    if (!name || !*name) return 0;
    auto it = std::lower_bound(m_ids.begin(), m_ids.end(), name,
                               [](const Row& r, const wchar_t* n) { return wcscmp(r.name, n) < 0; });
    return (it != m_ids.end() && it->name == name) ? it->id : 0;
}

int SNamedValues::ResolveId(const SStringW& value) const
{
    SStringW v(value);
    v.Trim();
    if (v.IsEmpty()) return 0;
    bool ok = false;
    int n = ParseInt(v.view(), &ok);
    // A number must also begin with a sign or a digit; other text goes on to the name lookups.
    if (ok && (v[0] == L'-' || v[0] == L'+' || (v[0] >= L'0' && v[0] <= L'9'))) return n;
    static const struct {
        const wchar_t* name;
        int id;
    } kDialogIds[] = {
        {L"IDOK", IDOK},       {L"IDCANCEL", IDCANCEL}, {L"IDABORT", IDABORT},
        {L"IDRETRY", IDRETRY}, {L"IDIGNORE", IDIGNORE}, {L"IDYES", IDYES},
        {L"IDNO", IDNO},       {L"IDCLOSE", IDCLOSE},   {L"IDHELP", IDHELP},
    };
    // Checked before the table, so a control named IDOK cannot change what that id means.
    for (const auto& d : kDialogIds)
        if (v == d.name) return d.id;
    return IdOfName(v);
}

void SNamedValues::LoadStrings(SXmlNode table)
{
    ForEachEntry(table, [&](const SStringW& n, const SStringW& v) { m_strings[n] = v; });
}

void SNamedValues::LoadColors(SXmlNode table)
{
    ForEachEntry(table, [&](const SStringW& n, const SStringW& v) {
        COLORREF cr;
        // An entry that does not parse is skipped, and an earlier colour of the same name stays.
        if (ParseColor(v.view(), &cr)) m_colors[n] = cr;
    });
}

void SNamedValues::LoadDims(SXmlNode table)
{
    ForEachEntry(table, [&](const SStringW& n, const SStringW& v) {
        SLayoutSize sz;
        // Parse accepts literals only, so a dimension cannot refer to another one by "@dim/".
        if (SLayoutSize::Parse(v.view(), &sz)) m_dims[n] = sz;
    });
}

// Leaves the control ids in place; only SetNamedIds replaces those.
void SNamedValues::Clear()
{
    m_strings.clear();
    m_colors.clear();
    m_dims.clear();
}

bool SNamedValues::GetString(const SStringW& name, SStringW* out) const
{
    auto it = m_strings.find(name);
    if (it == m_strings.end()) return false;
    *out = it->second;
    return true;
}

bool SNamedValues::GetColor(const SStringW& name, COLORREF* out) const
{
    auto it = m_colors.find(name);
    if (it == m_colors.end()) return false;
    *out = it->second;
    return true;
}

bool SNamedValues::GetDim(const SStringW& name, SLayoutSize* out) const
{
    auto it = m_dims.find(name);
    if (it == m_dims.end()) return false;
    *out = it->second;
    return true;
}

// A reference to an unknown string comes back unchanged as text, whereas the colour and size
// versions report failure.
SStringW SNamedValues::ResolveString(const SStringW& value) const
{
    SStringW name = RefName(value, L"string"), out;
    if (!name.IsEmpty() && GetString(name, &out)) return out;
    return value;
}

bool SNamedValues::ResolveColor(const SStringW& value, COLORREF* out) const
{
    if (ParseColor(value.view(), out)) return true;
    SStringW name = RefName(value, L"color");
    SStringW key = name.IsEmpty() ? SStringW(value).Trim() : name;
    return GetColor(key, out);
}

bool SNamedValues::ResolveSize(const SStringW& value, SLayoutSize* out) const
{
    if (SLayoutSize::Parse(value.view(), out)) return true;
    SStringW name = RefName(value, L"dim");
    SStringW key = name.IsEmpty() ? SStringW(value).Trim() : name;
    return GetDim(key, out);
}

}  // namespace SOUI
