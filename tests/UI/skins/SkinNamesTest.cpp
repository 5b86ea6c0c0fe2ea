// Every skin that the program names is one that its skin sets define and
// that draws: a name the kit does not know draws nothing, and nothing says
// so. The names come from three places:
// - the XML the program ships (layouts, menus, UI definitions, value tables,
//   style classes of every theme, per-class defaults): every attribute that
//   names a skin;
// - the code: the literals that tests/UI/skins/code_skin_names.py finds in
//   the sources at build time (CodeSkinNames.inc);
// - the names the code makes at run time, enumerated by the code itself
//   (the image chooser's tile icons: a prefix and a category, a suffix for
//   the disabled look). Every prefix and suffix that the scan finds must be
//   covered by them, so that a new one cannot go unchecked.
// The skin sets are the program's own, loaded by the kit's bootstrap from the
// resources linked into this test, as start-up loads them.
#include "UI/dialogs/SelectSystemDlg.h"
#include "UI/dialogs/SystemInfoTileViewAdapter.h"
#include "app/startup/UiKitBootstrap.h"
#include "base/TextConvert.h"
#include "kit/core/SSkinAni.h"
#include "kit/core/SSkinColorRect.h"
#include "kit/core/SXml.h"
#include "kit/host/SApplication.h"
#include "tests/UI/ModuleResourceNames.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace SOUI;

struct CodeName {
    const wchar_t* text;
    const wchar_t* kind;  // "name", "prefix" or "suffix"
    const wchar_t* where;
};

const CodeName kCodeNames[] = {
#include "CodeSkinNames.inc"
};

// The attributes whose value is a skin's name: skin, ncSkin, btnSkin,
// bkgndskin, posskin, sbSkin, itemSkin, iconSkin, checkSkin, radioSkin,
// dividerSkin, sortSkin; and the stars' two.
bool NamesASkin(const std::wstring& attribute)
{
    std::wstring lower;
    for (wchar_t c : attribute) lower += wchar_t(::towlower(c));
    const std::wstring tail = L"skin";
    if (lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0) return true;
    return lower == L"starfore" || lower == L"starchoose";
}

// Skin name -> where it is asked for.
using Asked = std::map<std::wstring, std::set<std::wstring>>;

void CollectFromNode(SXmlNode node, const std::wstring& source, Asked& asked)
{
    for (SXmlNode n = node.FirstChild(); n; n = n.NextSibling()) {
        for (SXmlAttr a = n.FirstAttribute(); a; a = a.Next()) {
            const std::wstring name = a.Name().c_str(), value = a.Value().c_str();
            if (!value.empty() && NamesASkin(name))
                asked[value].insert(source + L" <" + n.Name().c_str() + L" " + name + L">");
        }
        CollectFromNode(n, source, asked);
    }
}

bool CollectFromXml(const std::vector<BYTE>& raw, const std::wstring& source, Asked& asked)
{
    SXmlDoc doc;
    if (raw.empty() || !doc.LoadBuffer(raw.data(), raw.size())) return false;
    CollectFromNode(doc.Root(), source, asked);
    return true;
}

// The string-named resource types of the module and their string-named
// resources, as "TYPE:NAME".
std::vector<std::pair<std::wstring, std::wstring>> NamedResources(HMODULE module)
{
    std::vector<std::pair<std::wstring, std::wstring>> all;
    for (const std::wstring& type : ov_test::ResourceTypesOf(module))
        for (const std::wstring& name : ov_test::ResourceNamesOf(module, type.c_str())) all.emplace_back(type, name);
    return all;
}

bool StartsWith(const std::wstring& text, const std::wstring& part)
{
    return text.compare(0, part.size(), part) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& part)
{
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

// What is wrong with the skin of that name in the pool: missing, or one
// that draws nothing. Empty: it draws.
std::string Fault(SSkinPool& pool, const std::wstring& name)
{
    ISkinObj* skin = pool.GetSkin(name.c_str(), 100);
    if (!skin) return "no skin set defines it";
    if (dynamic_cast<SSkinColorRect*>(skin)) return {};
    const CSize size = skin->GetSkinSize();
    if (size.cx <= 0 || size.cy <= 0) return "its image did not load";
    if (auto* ani = dynamic_cast<SSkinAni*>(skin); ani && ani->GetFrameCount() < 2)
        return "its animation has fewer than two frames";
    return {};
}

class SkinNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BootstrapUiKit(::GetModuleHandleW(nullptr), &session_);
        ASSERT_NE(SApplication::getSingletonPtr(), nullptr);
    }
    void TearDown() override { TeardownUiKit(&session_); }

    SSkinPool& Pool() { return SApplication::getSingleton().Context().Skins(); }

    UiKitSession session_;
};

// The collection itself, on a small document: an element's skin, a class's
// skin of another control kind, a per-class default, a skin element's own
// attributes (not names of skins), and an empty value.
TEST(SkinNamesCollectTest, FindsEverySkinAttributeOfElementsClassesAndDefaults)
{
    const char xml[] = "<UIDEF><style><class name='c' btnSkin='s_btn' font='size:12'/></style>"
                       "<objattr><listbox itemSkin='s_item' ncSkin='s_nc'/></objattr>"
                       "<skin><imglist name='s_def' src='IMG:x' states='4'/></skin>"
                       "<window><progress bkgndskin='s_bk' posSkin='s_pos'/><img skin=''/>"
                       "<starsrating starfore='s_star' starchoose='s_on'/><imgex keepSkinRatio='1'/></window></UIDEF>";
    Asked asked;
    ASSERT_TRUE(CollectFromXml(std::vector<BYTE>(xml, xml + sizeof(xml) - 1), L"T:doc", asked));
    std::set<std::wstring> names;
    for (const auto& [name, where] : asked) names.insert(name);
    EXPECT_EQ(names, (std::set<std::wstring>{L"s_btn", L"s_item", L"s_nc", L"s_bk", L"s_pos", L"s_star", L"s_on"}));
    EXPECT_EQ(asked[L"s_btn"], std::set<std::wstring>{L"T:doc <class btnSkin>"});
}

TEST_F(SkinNamesTest, EverySkinThatTheResourcesAndTheCodeNameIsDefinedAndDraws)
{
    const HMODULE module = ::GetModuleHandleW(nullptr);
    Asked asked;
    size_t documents = 0;
    for (const auto& [type, name] : NamedResources(module)) {
        std::vector<BYTE> raw;
        if (!SApplication::getSingleton().Context().GetRawBuffer(type.c_str(), name.c_str(), &raw)) continue;
        // The XML documents among the resources (images and icons are not).
        if (raw.size() < 5 || (raw[0] != '<' && !(raw[0] == 0xEF && raw[3] == '<'))) continue;
        if (CollectFromXml(raw, type + L":" + name, asked)) ++documents;
    }
    const size_t fromResources = asked.size();

    std::vector<std::wstring> prefixes, suffixes;
    for (const CodeName& c : kCodeNames) {
        const std::wstring kind = c.kind;
        if (kind == L"prefix")
            prefixes.push_back(c.text);
        else if (kind == L"suffix")
            suffixes.push_back(c.text);
        else
            asked[c.text].insert(std::wstring(L"code ") + c.where);
    }

    // The names the code makes at run time: the image chooser's tile icons,
    // for each family that has a category button, in both looks.
    const std::vector<std::wstring> made = SystemInfoTileViewAdapter::IconSkinsOf(SelectSystemDlg::Families());
    for (const std::wstring& name : made) asked[name].insert(L"code, made at run time (the chooser's tile icons)");
    for (const std::wstring& prefix : prefixes) {
        bool covered = false;
        for (const std::wstring& name : made) covered = covered || (StartsWith(name, prefix) && name != prefix);
        EXPECT_TRUE(covered) << "the code makes skin names from \"" << base::Utf8FromWide(prefix)
                             << "\" at run time and this test enumerates none of them";
    }
    for (const std::wstring& suffix : suffixes) {
        bool covered = false;
        for (const std::wstring& name : made) covered = covered || (EndsWith(name, suffix) && name != suffix);
        EXPECT_TRUE(covered) << "the code makes skin names ending in \"" << base::Utf8FromWide(suffix)
                             << "\" at run time and this test enumerates none of them";
    }

    // Not vacuous: layouts, classes and code each named skins.
    EXPECT_GT(documents, 30u);
    EXPECT_GT(fromResources, 60u);
    EXPECT_GE(sizeof(kCodeNames) / sizeof(kCodeNames[0]), 15u);
    EXPECT_FALSE(prefixes.empty());
    EXPECT_EQ(asked.count(L"skin_icon_system_image_win11_disable"), 1u);

    std::string report;
    for (const auto& [name, where] : asked) {
        const std::string fault = Fault(Pool(), name);
        if (fault.empty()) continue;
        report += "\n  " + base::Utf8FromWide(name) + ": " + fault + "; asked for by";
        for (const std::wstring& w : where) report += "\n      " + base::Utf8FromWide(w);
    }
    EXPECT_TRUE(report.empty()) << "skins that draw nothing:" << report;
}

}  // namespace
