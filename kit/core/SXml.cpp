/*
 * Wraps pugixml so that callers get wide strings, names matched without ASCII case, and steps from
 * element to element. Lookups walk the attributes or siblings in document order and take the first
 * match. A document owns its tree behind a pointer while node handles merely point into it, so
 * loading, copying into or resetting a document ends the handles taken from it earlier.
 */
#include "kit/core/SXml.h"

#include <cstring>
#include <sstream>

namespace SOUI {

namespace {

// ASCII case-insensitive comparison of a UTF-8 name with a wide name. Names
// of the layouts are ASCII; anything else must match exactly.
bool NameEquals(const char* utf8, const wchar_t* wide)
{
    if (!utf8 || !wide) return false;
    for (;; ++utf8, ++wide) {
        unsigned char c = (unsigned char)*utf8;
        wchar_t w = *wide;
        if (c == 0 || w == 0) return c == 0 && w == 0;
        // The walk has passed only ASCII so far, so utf8 stands at the start of a character and
        // the rest can be converted on its own.
        if (c >= 0x80 || w >= 0x80) {
            // Non-ASCII: fall back to a full conversion of the rest.
            return SStringW(S_CA2W(utf8)) == SStringW(wide);
        }
        if (AsciiLower(wchar_t(c)) != AsciiLower(w)) return false;
    }
}

pugi::xml_node NextElement(pugi::xml_node n)
{
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
}

}  // namespace

bool SXmlNode::NameIs(const wchar_t* name) const
{
    return NameEquals(m_node.name(), name);
}

SXmlAttr SXmlNode::Attribute(const wchar_t* name) const
{
    for (auto a = m_node.first_attribute(); a; a = a.next_attribute())
        if (NameEquals(a.name(), name)) return SXmlAttr(a);
    return SXmlAttr();
}

SStringW SXmlNode::AttributeValue(const wchar_t* name, const wchar_t* def) const
{
    // An attribute that is present but empty gives an empty string; def stands in only for a
    // missing one.
    SXmlAttr a = Attribute(name);
    return a ? a.Value() : SStringW(def);
}

bool SXmlNode::SetAttribute(const wchar_t* name, const wchar_t* value)
{
    if (!m_node) return false;
    SXmlAttr a = Attribute(name);
    // An existing attribute keeps its spelling and place: setting "Skin" where "skin" exists
    // changes that one instead of adding a second.
    pugi::xml_attribute pa = a ? a.pugi() : m_node.append_attribute(S_CW2A(name).c_str());
    return pa.set_value(S_CW2A(value).c_str());
}

bool SXmlNode::RemoveAttribute(const wchar_t* name)
{
    SXmlAttr a = Attribute(name);
    return a && m_node.remove_attribute(a.pugi());
}

SXmlNode SXmlNode::FirstChild() const
{
    return SXmlNode(NextElement(m_node.first_child()));
}
SXmlNode SXmlNode::NextSibling() const
{
    return SXmlNode(NextElement(m_node.next_sibling()));
}

SXmlNode SXmlNode::Child(const wchar_t* name) const
{
    for (SXmlNode c = FirstChild(); c; c = c.NextSibling())
        if (c.NameIs(name)) return c;
    return SXmlNode();
}

SXmlNode SXmlNode::NextSibling(const wchar_t* name) const
{
    for (SXmlNode c = NextSibling(); c; c = c.NextSibling())
        if (c.NameIs(name)) return c;
    return SXmlNode();
}

SStringW SXmlNode::Text() const
{
    SStringW t = S_CA2W(m_node.text().get());
    t.Trim();
    return t;
}

SStringW SXmlNode::ToXml() const
{
    std::ostringstream out;
    m_node.print(out, "", pugi::format_raw);
    return S_CA2W(out.str());
}

// The heap document keeps its address when an SXmlDoc is moved, so handles into it stay valid. The
// moved-from object holds a null pointer and needs a new document assigned before it is used
// again.
SXmlDoc::SXmlDoc() : m_doc(std::make_unique<pugi::xml_document>())
{
}
SXmlDoc::SXmlDoc(SXmlDoc&&) noexcept = default;
SXmlDoc& SXmlDoc::operator=(SXmlDoc&&) noexcept = default;
SXmlDoc::~SXmlDoc() = default;

bool SXmlDoc::LoadBuffer(const void* data, size_t size)
{
    // Fragments: child templates built in code have several top elements.
    auto result = m_doc->load_buffer(data, size, pugi::parse_default | pugi::parse_fragment, pugi::encoding_auto);
    if (!result) {
        m_error.Format("%s at offset %d", result.description(), int(result.offset));
        // A failed parse can leave the part read so far in the tree; dropping it makes a failure
        // end in an empty document.
        m_doc->reset();
        return false;
    }
    m_error.Empty();
    return true;
}

bool SXmlDoc::LoadText(const wchar_t* text)
{
    SStringA utf8 = S_CW2A(text ? text : L"");
    return LoadBuffer(utf8.c_str(), size_t(utf8.GetLength()));
}

void SXmlDoc::CopyFrom(SXmlNode node)
{
    // The reset frees this document's nodes, so node must belong to another document. A null node
    // leaves this one empty.
    m_doc->reset();
    if (node) m_doc->append_copy(node.pugi());
}

void SXmlDoc::Reset()
{
    m_doc->reset();
    m_error.Empty();
}

SXmlNode SXmlDoc::Root() const
{
    return SXmlNode(*m_doc);
}
SXmlNode SXmlDoc::FirstChild() const
{
    return Root().FirstChild();
}

SXmlNode SXmlDoc::TopElement(const wchar_t* name) const
{
    // Only the first top element counts: with <a><skin/></a>, "skin" gives the inner element and
    // "a" the outer one.
    SXmlNode top = FirstChild();
    if (!top) return SXmlNode();
    return top.NameIs(name) ? top : top.Child(name);
}

}  // namespace SOUI
