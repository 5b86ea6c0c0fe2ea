// The application's named values: the named-ID table of control names, and
// the string, colour and dimension tables of the UI definition.
//
// Attribute values refer to them as "@string/NAME", "@color/NAME" and
// "@dim/NAME"; a colour or size that is no literal is also looked up by its
// bare name.
#pragma once

#include "kit/core/SLayoutSize.h"
#include "kit/core/SString.h"
#include "kit/core/SXml.h"

#include <map>
#include <vector>

namespace SOUI {

// A row of the named-ID table (the program generates the table from its
// layouts, sorted by ordinal comparison of the names).
struct SNamedID {
    const wchar_t* name;
    int id;
};

class SNamedValues {
public:
    // Copies the rows; unsorted rows are sorted here.
    void SetNamedIds(const SNamedID* rows, int count, bool sorted);
    // The id of a control name; 0 when the table does not have it.
    int IdOfName(const wchar_t* name) const;
    // An "id" attribute: a number, IDOK/IDCANCEL/IDCLOSE (and the other
    // dialog ids), or a name of the table. Unknown text gives 0.
    int ResolveId(const SStringW& value) const;

    // Load the children of a <string>, <color> or <dim> element: each child
    // gives a name (its "name" attribute, else its element name) and a value
    // (its "value" attribute, else its text). Later entries replace earlier.
    void LoadStrings(SXmlNode table);
    void LoadColors(SXmlNode table);
    void LoadDims(SXmlNode table);
    void Clear();

    bool GetString(const SStringW& name, SStringW* out) const;
    bool GetColor(const SStringW& name, COLORREF* out) const;
    bool GetDim(const SStringW& name, SLayoutSize* out) const;

    // Attribute values through the tables.
    SStringW ResolveString(const SStringW& value) const;
    bool ResolveColor(const SStringW& value, COLORREF* out) const;
    bool ResolveSize(const SStringW& value, SLayoutSize* out) const;

private:
    struct Row {
        SStringW name;
        int id;
    };
    std::vector<Row> m_ids;
    std::map<SStringW, SStringW> m_strings;
    std::map<SStringW, COLORREF> m_colors;
    std::map<SStringW, SLayoutSize> m_dims;
};

}  // namespace SOUI
