// Layout, skin and UI-definition XML through the kit: the program's own
// documents, damaged in structure (attributes, elements, includes, nesting)
// and in bytes, loaded the way the program loads them. A host is created
// over every layout and destroyed again.
#include <windows.h>

#include <pugixml.hpp>

#include "uikit/CustomControlRegistration.h"
#include "tests/robustness/Robustness.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/host/CSimpleWnd.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

#include <memory>
#include <sstream>
#include <vector>

namespace {

using namespace SOUI;
using robust::Rng;

// Input: one byte for what the document is, then its bytes.
enum Kind : char { kLayout = 0, kUiDef = 1, kTables = 2 };

// Names one resource of the program and the way Check has to load it. The kind becomes the first
// byte of the generated input.
struct Seed {
    const wchar_t* type;
    const wchar_t* name;
    Kind kind;
};

const Seed kSeeds[] = {
    {L"LAYOUTGLOBAL", L"dlg_mask", kLayout},
    {L"LAYOUTGLOBAL", L"dlg_tooltip", kLayout},
    {L"LAYOUTGLOBAL", L"XML_TIP", kLayout},
    {L"LAYOUTGLOBAL", L"XML_WKEDLG", kLayout},
    {L"LAYOUT", L"XML_DLG_CUSTOM_TEXT", kLayout},
    {L"LAYOUT", L"XML_CLEAN_CACHE_TIP", kLayout},
    {L"UIDEF", L"xml_init", kUiDef},
    {L"UIDEF", L"sys_xml_skin", kUiDef},
    {L"VALUES", L"skin", kTables},
    {L"VALUES", L"string", kTables},
    {L"VALUES", L"color", kTables},
    {L"VALUES", L"style", kTables},
    {L"UIDEFGLOBAL", L"global_skin", kTables},
    {L"UIDEFGLOBAL", L"global_style", kTables},
    {L"UIDEFGLOBAL", L"global_color", kTables},
};

// The program's resources and element classes, as start-up prepares them,
// plus a package on top that serves the document under test.
struct Kit {
    // The order matters: the renderer must exist before Prepare hands it to the context, and
    // Prepare creates the two providers that are added after it.
    Kit()
    {
        CSimpleWnd::RegisterSimpleWnd(::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
        SAutoRefPtr<IImgDecoderFactory> decoder;
        CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder);
        render.Attach(new SRenderFactory_Skia);
        render->SetImgDecoderFactory(decoder);
        Prepare(ctx);
        ctx.AddResProvider(pe, L"uidef:xml_init");
        // The provider is empty at this point except for what the next lines add. Check puts its
        // documents into the same object later, so the context need not be told again.
        ctx.AddResProvider(mem);
        // Layouts that include themselves, directly and through another.
        mem->AddText(L"LAYOUT", L"self", L"<window><include src=\"LAYOUT:self\"/></window>");
        mem->AddText(L"LAYOUT", L"ping", L"<window><include src=\"LAYOUT:pong\"/></window>");
        mem->AddText(L"LAYOUT", L"pong", L"<window><include src=\"LAYOUT:ping\"/></window>");
    }
    // Serves the long-lived context and also each fresh one that Check makes. Factories are
    // registered per context, while the renderer and the providers are shared between them.
    void Prepare(SUiContext& c)
    {
        c.SetRenderFactory(render);
        SObjectDefaultRegister().RegisterWindows(c.Factories());
        SObjectDefaultRegister().RegisterSkins(c.Factories());
        custom_controls::RegisterCustomControls(c.Factories(), 1, custom_controls::kLastRegistration);
        // Only the first call creates the providers. A later call must keep them, because mem
        // holds the looping layouts and the document under test.
        if (!pe) {
            pe.Attach(new SResProviderPE);
            pe->Init(::GetModuleHandleW(nullptr));
            mem.Attach(new SResProviderMem);
        }
    }
    std::string Raw(const Seed& s)
    {
        std::vector<BYTE> data;
        // Reads through the context that also holds the test documents. No seed is called fuzz or
        // tables, so a damaged document does not come back as a seed.
        ctx.GetRawBuffer(s.type, s.name, &data);
        return std::string(data.begin(), data.end());
    }
    SAutoRefPtr<SRenderFactory_Skia> render;
    SAutoRefPtr<SResProviderPE> pe;
    SAutoRefPtr<SResProviderMem> mem;
    // Declared last and so destroyed first, while the renderer and the providers it was given are
    // still held by the members above.
    SUiContext ctx;
};

// Built on the first call and kept until the process ends, so the costly set-up is done once and
// all inputs share it.
Kit& TheKit()
{
    static Kit kit;
    return kit;
}

// Names of windows, of skin and style tables and of document parts are mixed on purpose of
// variety: a renamed node keeps its attributes and children but may land where its new kind is not
// expected.
const char* const kElements[] = {
    "window",   "button",     "text",    "img",        "edit",    "check", "radio",   "combobox", "listbox", "tabctrl",
    "page",     "scrollview", "include", "template",   "root",    "SOUI",  "skin",    "style",    "class",   "imglist",
    "imgframe", "string",     "color",   "themeStyle", "objattr", "font",  "caption", "richedit", "zzz"};
const char* const kAttributes[] = {
    "pos",     "size",  "width",       "height",     "skin",     "class",      "layout",      "gravity",     "margin",
    "padding", "font",  "colorText",   "colorBkgnd", "text",     "id",         "name",        "visible",     "weight",
    "offset",  "src",   "states",      "tile",       "ncSkin",   "itemHeight", "curSel",      "margin-x",    "inset",
    "alpha",   "value", "translucent", "resizable",  "min-size", "title",      "columnCount", "scrollSpeed", "round"};

// Half of the values come from the list, a quarter are long runs of one character and a quarter
// are numbers. The value LAYOUT:fuzz is the name under which Check serves a layout, so in a src
// attribute it can make a document include itself.
std::string OddValue(Rng& rng)
{
    switch (rng.Below(4)) {
    case 0:
        return std::string(rng.Size(3000), rng.Pick({'x', '9', ',', '%', '#'}));
    case 1:
        return std::to_string(static_cast<int32_t>(rng.Edgy32()));
    default:
        return rng.Pick({"",
                         "-1",
                         "0",
                         "99999999",
                         "-99999999",
                         "1e400",
                         "%",
                         "50%",
                         "abc",
                         "#FFF",
                         "#GGGGGG",
                         "rgba(1,2,3)",
                         "skin_missing",
                         "LAYOUT:fuzz",
                         "@string/x",
                         "@dim/y",
                         "0,0,-1,-1",
                         ",,,",
                         "1,2,3,4,5,6,7,8",
                         "-2",
                         "[0,0",
                         "|0",
                         "size:-5",
                         "face:,size:99999",
                         "img:missing",
                         "\xE4\xB8\xAD",
                         "LAYOUT:XML_TIP",
                         "-0.5dp",
                         "12sp,4px"});
    }
}

// Lists the elements below a node, parents before children, and passes over text and comments. The
// entries are handles into the document: they hold only while it lives and the element is not
// removed.
void Collect(pugi::xml_node node, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) {
            out.push_back(child);
            Collect(child, out);
        }
}

std::string DamageStructure(Rng& rng, const std::string& text)
{
    pugi::xml_document doc;
    // A document that does not parse has no tree to edit and is returned as it came; Generate can
    // still damage its bytes.
    if (!doc.load_buffer(text.data(), text.size())) return text;
    for (int edits = 1 + static_cast<int>(rng.Below(8)); edits > 0; --edits) {
        // The list is built anew for each edit, because the one before may have removed nodes or
        // added some, and a handle to a removed node must not be used.
        std::vector<pugi::xml_node> nodes;
        Collect(doc, nodes);
        if (nodes.empty()) break;
        pugi::xml_node n = nodes[rng.Below(static_cast<uint32_t>(nodes.size()))];
        switch (rng.Below(8)) {
        case 0:
            if (pugi::xml_attribute a = n.first_attribute()) {
                // Moves on by up to three attributes and stops at the last one, so a is still a
                // real attribute when its value is set.
                for (uint32_t skip = rng.Below(4); skip > 0 && a.next_attribute(); --skip) a = a.next_attribute();
                a.set_value(OddValue(rng).c_str());
            }
            break;
        case 1:
            // The name is not looked up first, so an element can end up with the same attribute
            // twice.
            n.append_attribute(rng.Pick(kAttributes)).set_value(OddValue(rng).c_str());
            break;
        case 2:
            if (n.parent()) n.parent().insert_copy_after(n, n);
            break;
        case 3:
            // Top-level elements are spared, so the document keeps at least one element for the
            // edits that follow.
            if (n.parent() && n.parent() != doc) n.parent().remove_child(n);
            break;
        case 4:
            n.set_name(rng.Pick(kElements));
            break;
        case 5:
            // The targets include the document itself, the ping and pong loop, a layout that does
            // not exist and a resource that is not a layout.
            n.append_child("include").append_attribute("src").set_value(rng.Pick(
                {"LAYOUT:fuzz", "self", "LAYOUT:ping", "LAYOUTGLOBAL:XML_TIP", "LAYOUT:missing", "", "VALUES:skin"}));
            break;
        case 6: {
            // A chain of nested windows.
            pugi::xml_node at = n;
            // Adds between 1 and 48 levels, each window inside the one before. The negative size
            // then sits on the innermost one, so layout has to pass through the whole chain to
            // reach it.
            for (uint32_t depth = 1 + rng.Below(48); depth > 0; --depth) at = at.append_child("window");
            at.append_attribute("size").set_value("-2,-1");
            break;
        }
        default:
            // An element a with a child b then holds b and a second a with its own b. Repeated
            // edits can double a subtree each time, and at most eight edits are made.
            n.append_copy(n);
            break;  // an element inside a copy of itself
        }
    }
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    return out.str();
}

std::string Generate(Rng& rng)
{
    const Seed& seed = rng.Pick(kSeeds);
    std::string text = TheKit().Raw(seed);
    // The structure is damaged first, because that step needs text that still parses; the bytes
    // follow. With 0.15 * 0.70 about one document in ten stays intact and takes the ordinary path.
    if (rng.Percent(85)) text = DamageStructure(rng, text);
    if (rng.Percent(30)) text = robust::Mutate(rng, text, 1 + static_cast<int>(rng.Below(6)));
    // The kind goes in front after the mutation, so damage cannot change which way Check takes.
    return static_cast<char>(seed.kind) + text;
}

std::string Check(const std::string& input)
{
    Kit& kit = TheKit();
    const std::string doc = input.substr(1);
    switch (input[0]) {
    case kLayout: {
        // The host finds its layout by name, so the document has to be in the provider before the
        // host is made.
        kit.mem->Add(L"LAYOUT", L"fuzz", doc.data(), doc.size());
        SHostWnd host(L"LAYOUT:fuzz");
        // A refused window is an accepted outcome for a damaged layout. If there is one, layout is
        // forced at size zero and the window is destroyed before the host object leaves this
        // block.
        if (host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0)) {
            host.UpdateLayout();
            host.DestroyWindow();
        }
        break;
    }
    default: {
        // A UI definition of its own, or the tables (skins, strings, colours,
        // styles) through the src references of one, in a fresh context.
        kit.mem->Add(L"UIDEF", L"fuzz", doc.data(), doc.size());
        static const char kTablesUiDef[] =
            "<UIDEF><string src=\"UIDEF:fuzz\"/><color src=\"UIDEF:fuzz\"/><dim src=\"UIDEF:fuzz\"/>"
            "<skin src=\"UIDEF:fuzz\"/><style src=\"UIDEF:fuzz\"/><objattr src=\"UIDEF:fuzz\"/></UIDEF>";
        // Tables have no definition of their own, so a small one is served whose src references
        // all lead to the document. One document is thereby read as each of six tables, whatever
        // it holds. The size leaves out the terminating NUL, which is not part of the XML.
        if (input[0] != kUiDef) kit.mem->Add(L"UIDEF", L"tables", kTablesUiDef, sizeof(kTablesUiDef) - 1);
        // A new context for each input, so skins and styles from a damaged document do not stay
        // behind in the shared one. It ends with this block.
        SUiContext local;
        kit.Prepare(local);
        local.AddResProvider(kit.pe);
        // The program's resources go in first, as in the constructor of Kit. The second argument
        // names the definition to load: the document itself or the one that refers to it.
        local.AddResProvider(kit.mem, input[0] == kUiDef ? L"UIDEF:fuzz" : L"UIDEF:tables");
        SXmlDoc loaded;
        // Both kinds are also read directly as a skin table, which does not depend on the
        // references above. Text that fails to parse is skipped here.
        if (loaded.LoadBuffer(doc.data(), doc.size())) local.LoadSkins(loaded.FirstChild());
        break;
    }
    }
    // There is no wrong answer to report: an input passes when loading, layout and destruction
    // come to an end.
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(KitXml)
{
    robust::Family f;
    f.name = "layout, skin and UI-definition XML (kit)";
    f.seed = 0x4B4954584D4C0001ull;
    f.count = 1000;
    // The layouts that once overflowed the stack: one that includes itself,
    // two that include each other.
    f.fixed = {
        std::string(1, kLayout) + "<SOUI><root><include src=\"LAYOUT:self\"/></root></SOUI>",
        std::string(1, kLayout) + "<SOUI><root><window><include src=\"LAYOUT:ping\"/></window></root></SOUI>",
    };
    f.generate = Generate;
    f.check = Check;
    return f;
}
