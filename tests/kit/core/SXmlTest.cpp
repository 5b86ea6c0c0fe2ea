/*
 * Exercises the XML document and node wrappers: loading from wide or UTF-8 text, walking elements,
 * reading and changing attributes, and copying a subtree into another document. Nodes are light
 * handles that convert to false when nothing was found, which is how the tests check for a missing
 * child, sibling or attribute. Element and attribute names are matched without regard to case.
 */
#include "kit/core/SXml.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(SXml, FragmentsCaseInsensitiveNamesAndText)
{
    SXmlDoc doc;
    // Two elements side by side at the top level are accepted; they become siblings under the
    // document's root node.
    ASSERT_TRUE(doc.LoadText(L"<text colorText=\"#000000\">  类型 </text><window ID=\"10\" Layout=\"gridLayout\"/>"));
    SXmlNode first = doc.FirstChild();
    ASSERT_TRUE(first);
    EXPECT_EQ(SStringW(L"text"), first.Name());
    // The blanks around the text are trimmed.
    EXPECT_EQ(SStringW(L"类型"), first.Text());
    EXPECT_EQ(SStringW(L"#000000"), first.AttributeValue(L"COLORTEXT"));
    SXmlNode second = first.NextSibling();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second.NameIs(L"WINDOW"));
    EXPECT_EQ(SStringW(L"10"), second.AttributeValue(L"id"));
    EXPECT_EQ(SStringW(L"gridLayout"), second.AttributeValue(L"layout"));
    EXPECT_EQ(SStringW(L"dflt"), second.AttributeValue(L"missing", L"dflt"));
    EXPECT_FALSE(second.NextSibling());
    EXPECT_EQ(doc.Root().Child(L"Window"), second);
}

TEST(SXml, ChildSkipsTextAndComments)
{
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadUtf8("<SOUI>text<!-- c --><themeStyle/><root><a/><b/></root></SOUI>"));
    SXmlNode host = doc.FirstChild();
    // The host's first XML child is a text run and the next a comment; both are passed over to
    // reach the first element.
    EXPECT_TRUE(host.FirstChild().NameIs(L"themeStyle"));
    SXmlNode root = host.Child(L"root");
    ASSERT_TRUE(root);
    EXPECT_TRUE(root.FirstChild().NameIs(L"a"));
    EXPECT_TRUE(root.FirstChild().NextSibling().NameIs(L"b"));
    EXPECT_FALSE(host.Child(L"style"));
}

TEST(SXml, BadXmlFailsAndLeavesNoChildren)
{
    SXmlDoc doc;
    // The text element is never closed, so the load fails, leaves an error text and keeps no
    // partial tree.
    EXPECT_FALSE(doc.LoadText(L"<window><text></window>"));
    EXPECT_FALSE(doc.ErrorText().IsEmpty());
    EXPECT_TRUE(doc.Empty());
    // Text built in code is inserted unescaped: a stray ampersand is kept.
    ASSERT_TRUE(doc.LoadText(L"<text text=\"A & B\"/>"));
    EXPECT_EQ(SStringW(L"A & B"), doc.FirstChild().AttributeValue(L"text"));
}

TEST(SXml, CopyKeepsTemplateAfterSourceIsGone)
{
    SXmlDoc copy;
    {
        // The source document ends with this block, so the copy can only pass the checks below if
        // it owns its nodes.
        SXmlDoc doc;
        ASSERT_TRUE(doc.LoadText(L"<tileview><template><img skin=\"s\"/></template></tileview>"));
        copy.CopyFrom(doc.FirstChild().Child(L"template"));
    }
    ASSERT_TRUE(copy.FirstChild());
    // The copied node itself becomes the child of the new document, not just its contents.
    EXPECT_EQ(SStringW(L"<template><img skin=\"s\"/></template>"), copy.FirstChild().ToXml());
}

TEST(SXml, SetAndRemoveAttribute)
{
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadText(L"<w a=\"1\"/>"));
    SXmlNode w = doc.FirstChild();
    // Matches the existing attribute despite the other case and overwrites it. Had it added a
    // second one, the lookup after the removal below would still find an "a".
    EXPECT_TRUE(w.SetAttribute(L"A", L"二"));
    EXPECT_TRUE(w.SetAttribute(L"b", L"3"));
    EXPECT_EQ(SStringW(L"二"), w.AttributeValue(L"a"));
    EXPECT_TRUE(w.RemoveAttribute(L"a"));
    EXPECT_FALSE(w.Attribute(L"a"));
    EXPECT_EQ(SStringW(L"3"), w.AttributeValue(L"b"));
}
