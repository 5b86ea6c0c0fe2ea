// The XML view the layer reads layouts, skins, styles and templates through.
//
// pugixml (UTF-8 build) does the parsing; this wrapper hands out wide strings
// because every consumer of a layout works in UTF-16. Node and attribute
// handles are cheap values that stay valid while their document lives.
// Element and attribute names of the layouts are matched ignoring ASCII case
// (layouts spell "comboboxex" and "comboboxEx").
#pragma once

#include "kit/core/SString.h"

#include <pugixml.hpp>

#include <cstring>
#include <memory>

namespace SOUI {

class SXmlAttr {
public:
    SXmlAttr() = default;
    explicit SXmlAttr(pugi::xml_attribute a) : m_attr(a) {}

    explicit operator bool() const { return bool(m_attr); }
    SStringW Name() const { return S_CA2W(m_attr.name()); }
    SStringW Value() const { return S_CA2W(m_attr.value()); }
    const char* NameUtf8() const { return m_attr.name(); }
    const char* ValueUtf8() const { return m_attr.value(); }
    SXmlAttr Next() const { return SXmlAttr(m_attr.next_attribute()); }
    pugi::xml_attribute pugi() const { return m_attr; }

private:
    pugi::xml_attribute m_attr;
};

class SXmlNode {
public:
    SXmlNode() = default;
    explicit SXmlNode(pugi::xml_node n) : m_node(n) {}

    explicit operator bool() const { return bool(m_node); }
    bool IsElement() const { return m_node.type() == pugi::node_element; }
    SStringW Name() const { return S_CA2W(m_node.name()); }
    const char* NameUtf8() const { return m_node.name(); }
    bool NameIs(const wchar_t* name) const;

    // The attribute of that name, ignoring case; an empty handle if absent.
    SXmlAttr Attribute(const wchar_t* name) const;
    SStringW AttributeValue(const wchar_t* name, const wchar_t* def = L"") const;
    SXmlAttr FirstAttribute() const { return SXmlAttr(m_node.first_attribute()); }
    bool SetAttribute(const wchar_t* name, const wchar_t* value);
    bool RemoveAttribute(const wchar_t* name);

    // Element children only (text, comments and declarations are skipped).
    SXmlNode FirstChild() const;
    SXmlNode NextSibling() const;
    SXmlNode Child(const wchar_t* name) const;  // first element child of that name, ignoring case
    SXmlNode NextSibling(const wchar_t* name) const;
    SXmlNode Parent() const { return SXmlNode(m_node.parent()); }

    // The node's own text (the first PCDATA/CDATA child), trimmed.
    SStringW Text() const;
    // The element and its subtree as XML text (UTF-16).
    SStringW ToXml() const;

    pugi::xml_node pugi() const { return m_node; }
    bool operator==(const SXmlNode& o) const { return m_node == o.m_node; }

private:
    pugi::xml_node m_node;
};

// An owned document. Parsing accepts fragments: several top-level elements
// (as child templates built in code are) are children of Root().
class SXmlDoc {
public:
    SXmlDoc();
    SXmlDoc(SXmlDoc&&) noexcept;
    SXmlDoc& operator=(SXmlDoc&&) noexcept;
    ~SXmlDoc();

    bool LoadBuffer(const void* data, size_t size);  // UTF-8 (or UTF-16 with a BOM)
    bool LoadText(const wchar_t* text);
    bool LoadUtf8(const char* text) { return LoadBuffer(text, strlen(text)); }
    // Replaces the content with a deep copy of `node` (a detached template).
    void CopyFrom(SXmlNode node);
    void Reset();

    SXmlNode Root() const;        // the document node: parent of the top elements
    SXmlNode FirstChild() const;  // the first top-level element
    // The element `name`: the top element when it has that name, else that
    // child of it (resource documents hold a table as their root or one
    // level down, inside a wrapper).
    SXmlNode TopElement(const wchar_t* name) const;
    bool Empty() const { return !FirstChild(); }
    SStringA ErrorText() const { return m_error; }

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    SStringA m_error;
};

}  // namespace SOUI
