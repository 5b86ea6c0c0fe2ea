/*
 * Implements the base window: a tree of lightweight windows inside a container that owns focus,
 * capture, timers and repainting. XML elements become windows, attributes set their state and
 * layout, and changes climb to the container as relayout or redraw requests. Painting and input
 * arrive as messages through SSendMessage, and notifications leave through FireEvent. Handlers may
 * destroy windows, so both open a dispatch scope and the actual deletion waits until the outermost
 * scope closes.
 */
#include "kit/core/SWindow.h"

#include "kit/core/SKitLog.h"
#include "kit/core/SLayoutEngine.h"
#include "kit/core/SUiContext.h"

#include <unordered_map>
#include <vector>

namespace SOUI {

// ---------------------------------------------------------------------------
// SWindowMgr

namespace {

// Shared by all windows of the process, without a lock. It maps handles to live windows and holds
// those whose deletion has been put off.
struct WindowRegistry {
    std::unordered_map<SWND, SWindow*> live;
    // The next handle to try; 0 is left out because callers use it for "no window".
    SWND next = 1;
    // Number of dispatch scopes now open, nested ones included.
    int dispatchDepth = 0;
    // Windows already taken out of the tree and the table, waiting for the depth to return to 0.
    std::vector<SWindow*> pending;
};

WindowRegistry& Registry()
{
    static WindowRegistry r;
    return r;
}

// Control timer ids pack the handle into 24 bits; skip 0 when it wraps.
constexpr SWND kMaxSwnd = 0xFFFFFF;

}  // namespace

SWND SWindowMgr::Register(SWindow* wnd)
{
    auto& r = Registry();
    SWND id;
    // After the counter wraps, old windows may still hold low handles, so handles in use are
    // passed over: with 1 and 2 alive, 3 is given out.
    do {
        id = r.next;
        r.next = r.next >= kMaxSwnd ? 1 : r.next + 1;
    } while (r.live.count(id));
    r.live[id] = wnd;
    return id;
}

void SWindowMgr::Unregister(SWND swnd, const SWindow* wnd)
{
    // A destroyed window leaves the table before it is deleted, and its
    // handle may already belong to a newer window by then.
    auto& live = Registry().live;
    auto it = live.find(swnd);
    if (it != live.end() && it->second == wnd) live.erase(it);
}

SWindow* SWindowMgr::GetWindow(SWND swnd)
{
    auto& r = Registry();
    auto it = r.live.find(swnd);
    return it == r.live.end() ? nullptr : it->second;
}

size_t SWindowMgr::LiveCount()
{
    return Registry().live.size();
}

// Deletes at once when no message or event is being dispatched; otherwise a caller further up the
// stack may still be running inside the window, so it is queued.
void SWindowMgr::DeleteLater(SWindow* wnd)
{
    auto& r = Registry();
    if (r.dispatchDepth > 0)
        r.pending.push_back(wnd);
    else
        delete wnd;
}

SWindowMgr::DispatchScope::DispatchScope()
{
    ++Registry().dispatchDepth;
}

SWindowMgr::DispatchScope::~DispatchScope()
{
    auto& r = Registry();
    if (--r.dispatchDepth == 0) {
        // Destructors may run handlers that queue more windows or open and close scopes of their
        // own. Swapping the list out first keeps the one being walked unchanged, and the loop
        // picks up what was added meanwhile.
        while (!r.pending.empty()) {
            std::vector<SWindow*> batch;
            batch.swap(r.pending);
            for (SWindow* w : batch) delete w;
        }
    }
}

// ---------------------------------------------------------------------------
// SWindow: identity and tree

SWindow::SWindow() : m_swnd(SWindowMgr::Register(this))
{
    // Every font slot of the style starts from the context's default font as it is now; a later
    // change of the default does not reach this window.
    if (SUiContext* ctx = SUiContext::Current()) {
        for (int i = 0; i < 4; ++i) m_style.m_font[i] = ctx->DefaultFont();
    }
    // Registers the events this class raises itself.
    m_evtSet.AddEvent(EVT_CMD, EventCmd::EventName());
    m_evtSet.AddEvent(EVT_MOUSE_HOVER, EventMouseHover::EventName());
    m_evtSet.AddEvent(EVT_MOUSE_LEAVE, EventMouseLeave::EventName());
    m_evtSet.AddEvent(EVT_STATECHANGED, EventSwndStateChanged::EventName());
    m_evtSet.AddEvent(EVT_LBUTTONDOWN, EventLButtonDown::EventName());
}

SWindow::~SWindow()
{
    // Children go first; a child destroyed directly has left the list.
    SWindow* c = m_pFirstChild;
    while (c) {
        // The next pointer is read before the child is deleted, and the child loses its parent
        // link so that nothing in its destructor climbs into this half-destroyed window.
        SWindow* next = c->m_pNextSibling;
        c->m_pParent = nullptr;
        delete c;
        c = next;
    }
    SWindowMgr::Unregister(m_swnd, this);
}

SUiContext* SWindow::Context() const
{
    return SUiContext::Current();
}

ULONG_PTR SWindow::SetUserData(ULONG_PTR data)
{
    ULONG_PTR old = m_uData;
    m_uData = data;
    return old;
}

// A window without a parent is its own root.
SWindow* SWindow::GetRoot() const
{
    const SWindow* w = this;
    while (w->m_pParent) w = w->m_pParent;
    return const_cast<SWindow*>(w);
}

// A window does not count as its own descendant.
bool SWindow::IsDescendantOf(const SWindow* ancestor) const
{
    for (const SWindow* w = m_pParent; w; w = w->m_pParent)
        if (w == ancestor) return true;
    return false;
}

// Links a child after the given sibling, or first or last by the two markers. The child leaves its
// former parent beforehand, then takes over this window's container and scale, since accelerators,
// skins and measuring depend on them.
void SWindow::InsertChild(SWindow* child, SWindow* after)
{
    if (!child || child == this) return;
    if (child->m_pParent) child->m_pParent->RemoveChild(child);
    child->m_pParent = this;
    if (after == ICWND_FIRST || !m_pFirstChild) {
        child->m_pPrevSibling = nullptr;
        child->m_pNextSibling = m_pFirstChild;
        if (m_pFirstChild) m_pFirstChild->m_pPrevSibling = child;
        m_pFirstChild = child;
        if (!m_pLastChild) m_pLastChild = child;
    } else {
        // The marker is tested before the pointer is followed. A sibling of another parent falls
        // back to the end; so does the child itself, whose parent link RemoveChild has just
        // cleared.
        if (after == ICWND_LAST || after->m_pParent != this) after = m_pLastChild;
        child->m_pPrevSibling = after;
        child->m_pNextSibling = after->m_pNextSibling;
        if (after->m_pNextSibling)
            after->m_pNextSibling->m_pPrevSibling = child;
        else
            m_pLastChild = child;
        after->m_pNextSibling = child;
    }
    ++m_nChildren;
    // Passes down through the child's whole subtree and moves the accelerators with it.
    if (child->m_pContainer != m_pContainer) child->SetContainer(m_pContainer);
    if (child->m_nScale != m_nScale) child->SetScale(m_nScale);
    RequestRelayout();
}

// Only unlinks; the child is not deleted and the caller has to place or destroy it. It keeps its
// container pointer, which DestroyChild needs so that the container still hears of the
// destruction.
bool SWindow::RemoveChild(SWindow* child)
{
    if (!child || child->m_pParent != this) return false;
    if (child->m_pPrevSibling)
        child->m_pPrevSibling->m_pNextSibling = child->m_pNextSibling;
    else
        m_pFirstChild = child->m_pNextSibling;
    if (child->m_pNextSibling)
        child->m_pNextSibling->m_pPrevSibling = child->m_pPrevSibling;
    else
        m_pLastChild = child->m_pPrevSibling;
    child->m_pParent = child->m_pPrevSibling = child->m_pNextSibling = nullptr;
    --m_nChildren;
    RequestRelayout();
    return true;
}

// Tells the subtree that it is going, children before their parent, while all the windows still
// exist. Each gets WM_DESTROY, then OnDestroy; then the container is told and the accelerator is
// given back.
void SWindow::OnDestroyRecursive()
{
    // Set before any handler runs, so a handler that destroys this window again is turned away in
    // DestroySubtree.
    m_bDestroying = true;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->OnDestroyRecursive();
    SSendMessage(WM_DESTROY);
    OnDestroy();
    if (m_pContainer) m_pContainer->OnWindowDestroying(this);
    if (m_dwAccel && m_pContainer) m_pContainer->UnregisterAccel(m_dwAccel, this);
}

void SWindow::DestroySubtree()
{
    if (m_bDestroying) return;
    OnDestroyRecursive();
    // Lookups must no longer find a window that is going away.
    SWindowMgr::Unregister(m_swnd, this);
    SWindowMgr::DeleteLater(this);
}

// Unlinks first, so the tree no longer contains the child when its destroy handlers run.
// Afterwards the pointer must not be used: the window is either deleted already or queued.
bool SWindow::DestroyChild(SWindow* child)
{
    if (!RemoveChild(child)) return false;
    child->DestroySubtree();
    Invalidate();
    return true;
}

// Ends because DestroyChild unlinks the first child each time round.
void SWindow::DestroyAllChildren()
{
    while (m_pFirstChild) DestroyChild(m_pFirstChild);
}

void SWindow::DestroyWindow()
{
    // A child goes through its parent so that it is unlinked; only a root destroys itself
    // directly.
    if (m_pParent)
        m_pParent->DestroyChild(this);
    else
        DestroySubtree();
}

// Looks at all direct children before going deeper, so a near match beats one inside an earlier
// sibling. Depth 1 means direct children, 2 adds grandchildren, and a negative depth has no limit.
// An empty name finds nothing.
SWindow* SWindow::FindChildByName(const SStringW& name, int depth) const
{
    if (depth == 0 || name.IsEmpty()) return nullptr;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->m_strName == name) return c;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (SWindow* f = c->FindChildByName(name, depth < 0 ? -1 : depth - 1)) return f;
    return nullptr;
}

// The same order and depth rule as the search by name.
SWindow* SWindow::FindChildByID(int id, int depth) const
{
    if (depth == 0) return nullptr;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (c->m_nID == id) return c;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling)
        if (SWindow* f = c->FindChildByID(id, depth < 0 ? -1 : depth - 1)) return f;
    return nullptr;
}

void SWindow::SetContainer(ISwndContainer* container)
{
    // The accelerator must leave the old container while the pointer to it is still there, and
    // enter the new one after the change. A null container just drops it.
    if (m_dwAccel && m_pContainer) m_pContainer->UnregisterAccel(m_dwAccel, this);
    m_pContainer = container;
    if (m_dwAccel && m_pContainer) m_pContainer->RegisterAccel(m_dwAccel, this);
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->SetContainer(container);
}

// ---------------------------------------------------------------------------
// attributes

namespace {

bool Equals(const SStringW& a, const wchar_t* b)
{
    return a.EqualsNoCase(b);
}

}  // namespace

// One vocabulary serves both axes: "left" and "top" are the same value. Unknown words return false
// and leave *out alone.
bool ParseGravity(std::wstring_view text, Gravity* out)
{
    SStringW v(text);
    v.Trim().MakeLower();
    if (v == L"left" || v == L"top" || v == L"near")
        *out = Gravity::Near;
    else if (v == L"center" || v == L"middle")
        *out = Gravity::Center;
    else if (v == L"right" || v == L"bottom" || v == L"far")
        *out = Gravity::Far;
    else if (v == L"fill")
        *out = Gravity::Fill;
    else
        return false;
    return true;
}

// Applies one attribute and reports what it affects: S_OK needs a new layout and a repaint,
// S_FALSE a repaint only, and a failure code neither. While loading, both are held back, because
// InitFromXml asks for one relayout at its end. Names unknown here go to the style.
HRESULT SWindow::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    SUiContext* ctx = Context();
    HRESULT hr = E_FAIL;
    if (Equals(name, L"name")) {
        m_strName = value;
        hr = S_FALSE;
    } else if (Equals(name, L"id")) {
        m_nID = ctx ? ctx->Named().ResolveId(value) : ParseInt(value.view());
        // Marks the id as explicit, so InitFromXml does not replace it with the table's id for the
        // name.
        m_bIdSet = true;
        hr = S_FALSE;
    } else if (Equals(name, L"class")) {
        // The class sets its attributes in loading mode; the S_OK below then asks for a single
        // refresh for all of them.
        ApplyClass(value);
        hr = S_OK;
    } else if (Equals(name, L"text")) {
        SetWindowText(ctx ? ctx->Named().ResolveString(value) : value);
        return S_OK;  // SetWindowText asked for the relayout itself
    } else if (Equals(name, L"tip")) {
        SetToolTipText(ctx ? ctx->Named().ResolveString(value) : value);
        hr = S_FALSE;
    } else if (Equals(name, L"skin")) {
        SetSkinByName(value, false);
        hr = S_OK;
    } else if (Equals(name, L"ncSkin")) {
        SetSkinByName(value, true);
        hr = S_OK;
    } else if (Equals(name, L"visible")) {
        bool v = ParseBool(value.view());
        ModifyState(v ? 0 : WndState_Invisible, v ? WndState_Invisible : 0);
        hr = S_OK;
    } else if (Equals(name, L"display")) {
        bool v = ParseBool(value.view());
        // Set for either value, so "display" changes how later hiding is treated as well;
        // "visible" does not touch the flag.
        m_bCollapseHidden = true;
        ModifyState(v ? 0 : WndState_Invisible, v ? WndState_Invisible : 0);
        hr = S_OK;
    } else if (Equals(name, L"enable")) {
        bool v = ParseBool(value.view());
        ModifyState(v ? 0 : WndState_Disable, v ? WndState_Disable : 0);
        hr = S_FALSE;
    } else if (Equals(name, L"checked") || Equals(name, L"check")) {
        SetCheck(ParseBool(value.view()));
        hr = S_FALSE;
    } else if (Equals(name, L"focusable")) {
        m_bFocusable = ParseBool(value.view());
        hr = S_FALSE;
    } else if (Equals(name, L"msgTransparent")) {
        m_bMsgTransparent = ParseBool(value.view());
        hr = S_FALSE;
    } else if (Equals(name, L"trackMouseEvent")) {
        m_bTrackMouseEvent = ParseBool(value.view());
        hr = S_FALSE;
    } else if (Equals(name, L"accel")) {
        // The old code is released before it is overwritten. Text that names no key gives 0, which
        // leaves the window without an accelerator. Without a container yet, SetContainer
        // registers the code later.
        if (m_dwAccel && m_pContainer) m_pContainer->UnregisterAccel(m_dwAccel, this);
        m_dwAccel = ParseAccelerator(value.view());
        if (m_dwAccel && m_pContainer) m_pContainer->RegisterAccel(m_dwAccel, this);
        hr = S_FALSE;
    } else if (Equals(name, L"data")) {
        m_uData = ULONG_PTR(ParseInt(value.view()));
        hr = S_FALSE;
    } else if (Equals(name, L"pos")) {
        // Parsed into a local, so a malformed value leaves the former position in force.
        SPosSpec pos;
        if (!ParsePos(value.view(), &pos)) return E_INVALIDARG;
        m_layoutParam.pos = pos;
        hr = S_OK;
    } else if (Equals(name, L"size")) {
        auto parts = SplitString(value, L',');
        SLayoutSize w, h;
        // Both lengths must resolve before either is stored. Unlike plain literals, they may be
        // names from the dimension table.
        if (parts.size() != 2 || !ResolveSizeValue(parts[0], &w) || !ResolveSizeValue(parts[1], &h))
            return E_INVALIDARG;
        m_layoutParam.width = w, m_layoutParam.height = h;
        m_layoutParam.hasWidth = m_layoutParam.hasHeight = true;
        hr = S_OK;
    } else if (Equals(name, L"width") || Equals(name, L"height")) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        if (Equals(name, L"width"))
            m_layoutParam.width = sz, m_layoutParam.hasWidth = true;
        else
            m_layoutParam.height = sz, m_layoutParam.hasHeight = true;
        hr = S_OK;
    } else if (Equals(name, L"maxWidth") || Equals(name, L"maxHeight")) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        (Equals(name, L"maxWidth") ? m_layoutParam.maxWidth : m_layoutParam.maxHeight) = sz;
        hr = S_OK;
    } else if (Equals(name, L"offset")) {
        if (!ParseFloatPair(value.view(), &m_layoutParam.offsetX, &m_layoutParam.offsetY)) return E_INVALIDARG;
        hr = S_OK;
    } else if (Equals(name, L"weight")) {
        // _wtof gives 0 for text that is no number, so a bad weight is not reported.
        m_layoutParam.weight = float(_wtof(value.c_str()));
        hr = S_OK;
    } else if (Equals(name, L"extend")) {
        SLayoutSize r[4];
        if (!ParseLayoutRect(value.view(), r)) return E_INVALIDARG;
        for (int i = 0; i < 4; ++i) m_layoutParam.extend[i] = r[i];
        hr = S_OK;
    } else if (Equals(name, L"extend_left") || Equals(name, L"extend_top") || Equals(name, L"extend_right") ||
               Equals(name, L"extend_bottom")) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        // The index follows the left, top, right, bottom order in which "extend" fills the same
        // array.
        int side = Equals(name, L"extend_left") ? 0
            : Equals(name, L"extend_top")       ? 1
            : Equals(name, L"extend_right")     ? 2
                                                : 3;
        m_layoutParam.extend[side] = sz;
        hr = S_OK;
    } else if (Equals(name, L"layout")) {
        SStringW v(value);
        v.Trim();
        if (v.EqualsNoCase(L"hbox") || v.EqualsNoCase(L"horizontal"))
            m_layoutSpec.kind = LayoutKind::HBox;
        else if (v.EqualsNoCase(L"vbox") || v.EqualsNoCase(L"vertical"))
            m_layoutSpec.kind = LayoutKind::VBox;
        else if (v.EqualsNoCase(L"gridLayout") || v.EqualsNoCase(L"grid"))
            m_layoutSpec.kind = LayoutKind::Grid;
        else
            m_layoutSpec.kind = LayoutKind::Anchor;
        hr = S_OK;
    } else if (Equals(name, L"gravity")) {
        if (!ParseGravity(value.view(), &m_layoutSpec.gravity)) return E_INVALIDARG;
        m_layoutSpec.hasGravity = true;
        hr = S_OK;
    } else if (Equals(name, L"interval")) {
        if (!ResolveSizeValue(value, &m_layoutSpec.interval)) return E_INVALIDARG;
        hr = S_OK;
    } else if (Equals(name, L"columnCount")) {
        int n = ParseInt(value.view());
        // Zero, negative and unreadable counts become one column.
        m_layoutSpec.columnCount = n < 1 ? 1 : n;
        hr = S_OK;
    } else if (Equals(name, L"xInterval") || Equals(name, L"yInterval")) {
        SLayoutSize sz;
        if (!ResolveSizeValue(value, &sz)) return E_INVALIDARG;
        (Equals(name, L"xInterval") ? m_layoutSpec.xInterval : m_layoutSpec.yInterval) = sz;
        hr = S_OK;
    } else if (Equals(name, L"xGravity") || Equals(name, L"yGravity")) {
        Gravity g;
        if (!ParseGravity(value.view(), &g)) return E_INVALIDARG;
        (Equals(name, L"xGravity") ? m_layoutSpec.xGravity : m_layoutSpec.yGravity) = g;
        hr = S_OK;
    } else {
        // The style gets the named values so that it can resolve names itself, or null when there
        // is no context.
        hr = m_style.SetAttribute(name, value, ctx ? &ctx->Named() : nullptr);
        if (hr == E_INVALIDARG) return hr;
    }
    if (!loading && SUCCEEDED(hr)) {
        if (hr == S_OK) RequestRelayout();
        Invalidate();
    }
    return hr;
}

// Applies the space-separated classes from left to right, so in "base big" an attribute set by
// both ends with the value of "big". A name without a style adds nothing.
void SWindow::ApplyClass(const SStringW& cls)
{
    m_strClass = cls;
    SUiContext* ctx = Context();
    if (!ctx || cls.IsEmpty()) return;
    for (auto& one : SplitString(cls, L' ')) {
        if (one.IsEmpty()) continue;
        SXmlNode style = ctx->Styles().GetStyle(one);
        for (SXmlAttr a = style.FirstAttribute(); a; a = a.Next()) {
            SStringW n = a.Name();
            // "name" is the key of the style, not a window name. Skipping "class" keeps a style
            // from applying classes in turn, which could go round without end.
            if (n.EqualsNoCase(L"name") || n.EqualsNoCase(L"class")) continue;
            SetAttribute(n, a.Value(), true);
        }
    }
}

// Builds a window from its element. Later steps override earlier ones: class defaults from base to
// derived, then style classes, then the element's own attributes. Children follow once the
// window's own attributes are set.
bool SWindow::InitFromXml(SXmlNode node)
{
    if (!node) return false;
    SUiContext* ctx = Context();
    if (ctx) {
        // Class defaults from the most basic registered class to this one.
        std::vector<SStringW> chain;
        // The limit of 16 ends the walk even if the registered base classes form a loop.
        for (SStringW c = GetObjectClass(); !c.IsEmpty() && chain.size() < 16;
             c = ctx->Factories().BaseClassOf(ObjectType::Window, c))
            chain.push_back(c);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            SXmlNode defs = ctx->GetClassDefaults(*it);
            for (SXmlAttr a = defs.FirstAttribute(); a; a = a.Next()) SetAttribute(a.Name(), a.Value(), true);
        }
    }
    // Taken out of turn, so the element's own attributes win wherever "class" stands among them.
    if (SXmlAttr cls = node.Attribute(L"class")) ApplyClass(cls.Value());
    for (SXmlAttr a = node.FirstAttribute(); a; a = a.Next()) {
        SStringW n = a.Name();
        if (n.EqualsNoCase(L"class")) continue;
        SetAttribute(n, a.Value(), true);
    }
    // A named control without an explicit id takes its id from the table.
    if (!m_bIdSet && !m_strName.IsEmpty() && ctx) m_nID = ctx->Named().IdOfName(m_strName);
    OnInitFinished(node);
    CreateChildren(node.FirstChild());
    // Sent after the children exist, so a handler can look them up.
    SSendMessage(WM_CREATE);
    RequestRelayout();
    return true;
}

namespace {

// Includes being expanded on this thread, outermost first. An included
// document's windows create their own children (and includes) inside the
// expansion, so a document that includes itself, directly or through
// others, would recurse until the stack runs out.
thread_local std::vector<SStringW> t_includeChain;
// Stops chains that the name test cannot see, such as one document named both "x" and "LAYOUT:x".
constexpr size_t kMaxIncludeDepth = 32;

// True when src may be expanded now; logs the refusal otherwise.
bool MayInclude(const SStringW& src)
{
    const wchar_t* why = nullptr;
    for (const SStringW& open : t_includeChain)
        if (open.EqualsNoCase(src)) why = L"includes itself";
    if (!why && t_includeChain.size() >= kMaxIncludeDepth) why = L"nests includes too deeply";
    if (!why) return true;
    SStringW line = L"layout include skipped: " + src + L" " + why + L" (";
    for (size_t i = 0; i < t_includeChain.size(); ++i) {
        if (i) line += L" > ";
        line += t_includeChain[i];
    }
    line += L")";
    KitLog(line.c_str());
    return false;
}

// Keeps a name on the chain exactly as long as its document is being expanded, whichever way the
// block is left. Scopes nest, so the last entry is the one to remove.
class IncludeScope {
public:
    explicit IncludeScope(const SStringW& src) { t_includeChain.push_back(src); }
    ~IncludeScope() { t_includeChain.pop_back(); }
    IncludeScope(const IncludeScope&) = delete;
    IncludeScope& operator=(const IncludeScope&) = delete;
};

}  // namespace

// Creates windows for a node and its following siblings. Windows of an included document become
// direct children of this window, in the place of the include. Returns the last window made at
// this level, or null if there was none.
SWindow* SWindow::CreateChildren(SXmlNode node)
{
    SUiContext* ctx = Context();
    SWindow* last = nullptr;
    for (SXmlNode n = node; n; n = n.NextSibling()) {
        if (n.NameIs(L"include")) {
            SXmlDoc doc;
            SStringW src = n.AttributeValue(L"src");
            // The chain is checked before the document is loaded, and a refused, missing or
            // malformed include is passed over while its siblings still load.
            if (ctx && !src.IsEmpty() && MayInclude(src) && ctx->LoadXmlDoc(doc, src)) {
                // Must live across the recursive call below, since that is where nested includes
                // are checked.
                IncludeScope scope(src);
                SXmlNode top = doc.FirstChild();
                // A document whose root is <include> gives its children.
                SWindow* w = CreateChildren(top.NameIs(L"include") ? top.FirstChild() : top);
                if (w) last = w;
            }
            continue;
        }
        if (!ctx) continue;
        SObject* obj = ctx->Factories().CreateObject(ObjectType::Window, n.Name());
        // A factory result that is null or not a window gives null here; deleting null has no
        // effect.
        SWindow* child = dynamic_cast<SWindow*>(obj);
        if (!child) {
            // Data elements of controls (template, items, listStyle) are no
            // windows; the controls read them in their own InitFromXml.
            delete obj;
            continue;
        }
        // Inserted before its attributes are read, so the container and the scale are in place
        // when they name accelerators or skins.
        InsertChild(child);
        child->InitFromXml(n);
        last = child;
    }
    return last;
}

SWindow* SWindow::CreateChildren(LPCWSTR xml)
{
    SXmlDoc doc;
    if (!doc.LoadText(xml)) return nullptr;
    return CreateChildren(doc.FirstChild());
}

// Keeps the name even if no skin is found, since OnScaleChanged uses it to ask the pool again. An
// empty name clears the skin.
void SWindow::SetSkinByName(const SStringW& name, bool nc)
{
    SUiContext* ctx = Context();
    (nc ? m_strNcSkin : m_strSkin) = name;
    ISkinObj* skin = ctx && !name.IsEmpty() ? ctx->Skins().GetSkin(name, m_nScale) : nullptr;
    (nc ? m_pNcSkin : m_pBgSkin) = skin;
}

// ---------------------------------------------------------------------------
// text and state

void SWindow::SetWindowText(LPCWSTR text)
{
    SStringW t(text);
    // Setting the same text again costs no layout and no repaint.
    if (t == m_strText) return;
    m_strText = t;
    // A content-sized window follows its text.
    RequestRelayout();
    Invalidate();
}

bool SWindow::UpdateToolTip(CPoint, SwndToolTipInfo& info)
{
    // No text means no tip; false leaves info untouched.
    if (m_strToolTip.IsEmpty()) return false;
    info.swnd = m_swnd;
    info.dwCookie = 0;
    info.rcTarget = m_rcWindow;
    info.strTip = m_strToolTip;
    return true;
}

void SWindow::SetToolTipText(LPCWSTR tip)
{
    SStringW t(tip);
    if (t == m_strToolTip) return;
    m_strToolTip = t;
    // Lets the container react to a new text, for instance while the tip is on show.
    if (m_pContainer) m_pContainer->OnTipTextChanged(this);
}

// Clears the bits of remove, then sets those of add, so a bit in both ends up set. Only a real
// change lays out, fires the event and repaints. Returns the state from before the call.
DWORD SWindow::ModifyState(DWORD add, DWORD remove, bool repaint)
{
    DWORD old = m_dwState;
    m_dwState = (m_dwState & ~remove) | add;
    if (m_dwState != old) {
        if ((old ^ m_dwState) & WndState_Invisible) {
            // Showing or hiding changes what the parent lays out.
            if (m_pParent)
                m_pParent->RequestRelayout();
            else
                RequestRelayout();
        }
        EventSwndStateChanged evt(this);
        evt.dwOldState = old;
        evt.dwNewState = m_dwState;
        // The new state is already stored, so a handler that asks the window sees the same as the
        // event says.
        FireEvent(evt);
        // Invalidate skips invisible windows, which would leave the picture of a window just
        // hidden on the screen; this branch goes to the container directly.
        if (repaint || ((old ^ m_dwState) & WndState_Invisible)) {
            // A window that was just hidden still needs its old area repainted.
            if (m_pContainer && !m_rcWindow.IsRectEmpty()) m_pContainer->OnRedraw(m_rcWindow);
        } else {
            Invalidate();
        }
    }
    return old;
}

// The exclusive-or keeps the bits that differ, so a change of hover alone gives false.
bool EventSwndStateChanged::CheckChanged() const
{
    return ((dwOldState ^ dwNewState) & WndState_Check) != 0;
}

bool SWindow::IsVisible(bool checkParent) const
{
    // With checkParent off the loop ends after this window. With it on, one hidden ancestor is
    // enough for false.
    for (const SWindow* w = this; w; w = checkParent ? w->m_pParent : nullptr)
        if (w->m_dwState & WndState_Invisible) return false;
    return true;
}

void SWindow::SetVisible(bool visible, bool repaint)
{
    ModifyState(visible ? 0 : WndState_Invisible, visible ? WndState_Invisible : 0, repaint);
}

bool SWindow::IsDisabled(bool checkParent) const
{
    for (const SWindow* w = this; w; w = checkParent ? w->m_pParent : nullptr)
        if (w->m_dwState & WndState_Disable) return true;
    return false;
}

// Disabling also drops hover and pushed, so the control does not come back looking pressed when it
// is enabled again. WM_ENABLE is sent even if the state was already as asked.
void SWindow::EnableWindow(bool enable, bool repaint)
{
    ModifyState(enable ? 0 : WndState_Disable, enable ? WndState_Disable : WndState_Hover | WndState_PushDown, repaint);
    SSendMessage(WM_ENABLE, enable ? TRUE : FALSE);
}

void SWindow::SetCheck(bool check)
{
    ModifyState(check ? WndState_Check : 0, check ? 0 : WndState_Check, true);
}

// The first match wins: disabled, then pushed or checked, then hover. A checked window under the
// mouse therefore shows the pushed look.
int SWindow::GetStateIndex() const
{
    if (m_dwState & WndState_Disable) return kStateDisabled;
    if (m_dwState & (WndState_PushDown | WndState_Check)) return kStatePushed;
    if (m_dwState & WndState_Hover) return kStateHover;
    return kStateNormal;
}

void SWindow::SetFocus()
{
    if (m_pContainer) m_pContainer->OnSetSwndFocus(m_swnd);
}

void SWindow::KillFocus()
{
    // Focus is cleared only if this window has it, so a late call cannot take it from another one.
    if (m_pContainer && m_pContainer->GetFocus() == m_swnd) m_pContainer->OnSetSwndFocus(0);
}

bool SWindow::IsFocused() const
{
    return m_pContainer && m_pContainer->GetFocus() == m_swnd;
}

SWND SWindow::SetCapture()
{
    return m_pContainer ? m_pContainer->OnSetSwndCapture(m_swnd) : 0;
}

bool SWindow::ReleaseCapture()
{
    // Releases only its own capture; false when another window holds it or there is no container.
    return m_pContainer && m_pContainer->OnGetSwndCapture() == m_swnd && m_pContainer->OnReleaseSwndCapture();
}

// ---------------------------------------------------------------------------
// geometry and layout

CRect SWindow::GetClientRect() const
{
    // The window rectangle less its margins, in left, top, right, bottom order. With margins of 1
    // all round, (0,0,100,50) gives (1,1,99,49).
    CRect rc = m_rcWindow;
    const auto& m = m_style.m_margin;
    rc.DeflateRect(m[0].ToPixelsRaw(m_nScale), m[1].ToPixelsRaw(m_nScale), m[2].ToPixelsRaw(m_nScale),
                   m[3].ToPixelsRaw(m_nScale));
    return rc;
}

CRect SWindow::GetChildrenLayoutRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(m_nScale));
    return rc;
}

// Sets the scale in percent for the whole subtree; zero or less counts as 100. Children are
// visited even if this window's scale stays the same, because theirs may differ.
void SWindow::SetScale(int scale)
{
    if (scale <= 0) scale = 100;
    bool changed = scale != m_nScale;
    m_nScale = scale;
    if (changed) OnScaleChanged(scale);
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->SetScale(scale);
    if (changed) RequestRelayout();
}

void SWindow::OnScaleChanged(int scale)
{
    // Skins come again from the pool at the new scale.
    if (!m_strSkin.IsEmpty()) SetSkinByName(m_strSkin, false);
    if (!m_strNcSkin.IsEmpty()) SetSkinByName(m_strNcSkin, true);
}

void SWindow::OnColorize(COLORREF cr)
{
    m_crColorize = cr;
    for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->OnColorize(cr);
}

// Places the window. An unchanged rectangle still lays out the children if the layout is dirty;
// otherwise nothing happens. WM_SIZE is sent only for a new size and comes after the children have
// been placed.
void SWindow::Move(const CRect& rc)
{
    bool resized = rc.Width() != m_rcWindow.Width() || rc.Height() != m_rcWindow.Height();
    bool moved = rc != m_rcWindow;
    if (moved) {
        // Asks for a repaint of the old area while m_rcWindow still holds it; the call at the end
        // covers the new one.
        Invalidate();
        m_rcWindow = rc;
    }
    if (resized || m_bLayoutDirty || moved) {
        UpdateChildrenPosition();
        if (resized) SSendMessage(WM_SIZE, 0, MAKELPARAM(rc.Width(), rc.Height()));
        OnRelayout(m_rcWindow);
    }
    if (moved) Invalidate();
}

void SWindow::RequestRelayout()
{
    // Dirty windows have dirty ancestors; stop at the first one that is.
    for (SWindow* w = this; w; w = w->m_pParent) {
        // This window itself does not stop the climb: it may have been dirty before it got its
        // present parent, whose chain is still clean.
        if (w != this && w->m_bLayoutDirty) break;
        w->m_bLayoutDirty = true;
    }
    // Each dirty chain reaches the root, whose container lays out again.
    if (m_pContainer) m_pContainer->OnRelayoutRequested(this);
}

void SWindow::UpdateLayout()
{
    // Starts at the top of the unbroken run of dirty parents, because a dirty parent may give this
    // window another rectangle.
    SWindow* top = this;
    while (top->m_pParent && top->m_pParent->m_bLayoutDirty) top = top->m_pParent;
    top->UpdateChildrenPosition();
}

void SWindow::UpdateChildrenPosition()
{
    SLayoutEngine::LayoutChildren(this);
    // Cleared after the layout, so requests raised while the children are placed do not leave this
    // window dirty.
    m_bLayoutDirty = false;
}

// Measures with the font of the normal state, so the size does not jump on hover or press. Without
// text or a measurer the size is empty.
CSize SWindow::MeasureContentText(int maxWidth)
{
    SUiContext* ctx = Context();
    ITextMeasurer* m = ctx ? ctx->GetTextMeasurer() : nullptr;
    SStringW text = GetWindowText();
    if (!m || text.IsEmpty()) return CSize();
    UINT fmt = m_style.GetTextAlign() | DT_CALCRECT;
    return m->MeasureText(m_style.GetFont(kStateNormal), m_nScale, text, text.GetLength(), fmt, maxWidth,
                          m_style.GetLineSpacing(m_nScale));
}

// Finds the size from the content: children first, then text, then the background skin. Padding
// and margins are taken off the given limits and added to the result: with width 200 and 20 of
// both, content is measured at 180 and 20 is added back. A negative limit means unlimited.
CSize SWindow::GetDesiredSize(int wid, int hei)
{
    CRect pad = m_style.GetPadding(m_nScale);
    const auto& mg = m_style.m_margin;
    int extraX = pad.left + pad.right + mg[0].ToPixelsRaw(m_nScale) + mg[2].ToPixelsRaw(m_nScale);
    int extraY = pad.top + pad.bottom + mg[1].ToPixelsRaw(m_nScale) + mg[3].ToPixelsRaw(m_nScale);
    CSize content;
    if (m_pFirstChild) {
        // Clamped at 0, since a limit smaller than the padding would otherwise turn negative and
        // be taken for unlimited.
        content = SLayoutEngine::MeasureChildren(this, wid < 0 ? -1 : std::max(0, int(wid - extraX)),
                                                 hei < 0 ? -1 : std::max(0, int(hei - extraY)));
    } else if (!GetWindowText().IsEmpty()) {
        content = MeasureContentText(wid < 0 ? -1 : std::max(0, int(wid - extraX)));
    } else if (m_pBgSkin) {
        CSize s = m_pBgSkin->GetSkinSize();
        // The skin's own size is the whole window's size; padding and margins are not added.
        return s;
    }
    return CSize(content.cx + extraX, content.cy + extraY);
}

// ---------------------------------------------------------------------------
// painting

void SWindow::Invalidate()
{
    // A window under a hidden ancestor is not on the screen, so the whole chain is checked.
    if (m_pContainer && IsVisible(true) && !m_rcWindow.IsRectEmpty()) m_pContainer->OnRedraw(m_rcWindow);
}

void SWindow::InvalidateRect(const CRect& rc)
{
    CRect r;
    // Only the part inside the window is passed on; a rectangle wholly outside asks for nothing.
    if (m_pContainer && IsVisible(true) && r.IntersectRect(rc, m_rcWindow)) m_pContainer->OnRedraw(r);
}

void SWindow::Update()
{
    if (m_pContainer) m_pContainer->OnUpdateNow();
}

// Paints the window and its subtree within the dirty area: background, content, children, then the
// non-client part. Hidden windows and those outside the area are skipped with all their children.
void SWindow::RedrawTree(IRenderTarget* rt, const CRect& dirty)
{
    CRect rc;
    if (!rt || !IsVisible() || !rc.IntersectRect(m_rcWindow, dirty)) return;
    // The number of clips pushed below varies, so the depth is noted here and the end restores to
    // it in one step.
    int depth = rt->SaveClip();
    rt->PushClipRect(&rc);
    CPoint round = m_style.GetRound(m_nScale);
    if (round.x > 0 || round.y > 0) {
        SAutoRefPtr<IRegion> rgn;
        // If the region cannot be made, painting goes on with the square clip.
        if (IRenderFactory* rf = rt->GetRenderFactory(); rf && SUCCEEDED(rf->CreateRegion(&rgn)) && rgn) {
            rgn->CombineRoundRect(&m_rcWindow, round, RGN_COPY);
            rt->PushClipRegion(rgn);
        }
    }
    SSendMessage(WM_ERASEBKGND, WPARAM(rt));
    SSendMessage(WM_PAINT, WPARAM(rt));
    CRect rcChildren;
    if (m_pFirstChild && rcChildren.IntersectRect(rc, GetClientRect())) {
        // Children stay inside the client area (a panel's scroll bars and a
        // non-client border are drawn over nothing of theirs).
        const bool clip = rcChildren != rc;
        if (clip) rt->PushClipRect(&rcChildren);
        // Painted first to last, so later siblings lie on top; SwndFromPoint searches the other
        // way round to match.
        for (SWindow* c = m_pFirstChild; c; c = c->m_pNextSibling) c->RedrawTree(rt, rcChildren);
        if (clip) rt->PopClip();
    }
    // The non-client look (a frame skin, a panel's bars) comes last and is
    // kept out of the client area, so that a frame whose body is opaque
    // leaves what the window and its children drew there. A window without
    // margins or bars has nothing outside its client area to paint.
    const CRect client = GetClientRect();
    if (client != m_rcWindow) {
        rt->PushClipRect(&client, RGN_DIFF);
        SSendMessage(WM_NCPAINT, WPARAM(rt));
    }
    rt->RestoreClip(depth);
}

// The colour lies beneath and the skin over it, so a skin with transparent parts shows the colour.
void SWindow::OnEraseBkgnd(IRenderTarget* rt)
{
    EraseBkgndColour(rt);
    if (m_pBgSkin) m_pBgSkin->DrawByState(rt, m_rcWindow, GetStateIndex(), m_style.m_byAlpha);
}

void SWindow::EraseBkgndColour(IRenderTarget* rt)
{
    COLORREF bk = m_style.m_crBkgnd;
    // Nothing is filled for "no colour" or an alpha of 0.
    if (bk != CR_INVALID && GetAValue(bk)) {
        // The window's alpha multiplies the colour's: 128 with a window alpha of 128 gives 128 *
        // 128 / 255 = 64.
        bk = ScaleAlpha(bk, m_style.m_byAlpha);
        CPoint round = m_style.GetRound(m_nScale);
        if (round.x > 0 || round.y > 0)
            rt->FillRoundRect(&m_rcWindow, round, bk);
        else
            rt->FillSolidRect(&m_rcWindow, bk);
    }
}

// Selects the font and colour of the current state and stores the previous ones in the painter.
// Each call needs its AfterPaint, or the next window painted would inherit them.
void SWindow::BeforePaint(IRenderTarget* rt, SPainter& painter)
{
    int state = GetStateIndex();
    SUiContext* ctx = Context();
    IFont* font = ctx ? ctx->GetFont(m_style.GetFont(state), m_nScale) : nullptr;
    rt->SelectFont(font, &painter.oldFont);
    COLORREF cr = m_style.GetTextColor(state);
    // A style without a text colour is drawn in opaque black.
    painter.oldColor = rt->SetTextColor(cr == CR_INVALID ? RGBA(0, 0, 0, 255) : cr);
}

void SWindow::AfterPaint(IRenderTarget* rt, SPainter& painter)
{
    rt->SelectFont(painter.oldFont);
    rt->SetTextColor(painter.oldColor);
}

void SWindow::DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format)
{
    int spacing = m_style.GetLineSpacing(m_nScale);
    if (!(format & DT_CALCRECT) && !(format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
        // DrawTextW centres single lines only: place wrapped text ourselves.
        CRect calc(rc->left, rc->top, rc->right, rc->top);
        // Measures in a scratch rectangle without the vertical flags. In a box 100 high, text 40
        // high leaves 60 free: centred it starts 30 down, at the bottom 60 down.
        rt->DrawTextEx(text, len, &calc, (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT, spacing);
        int free = (rc->bottom - rc->top) - calc.Height();
        if (free > 0) {
            CRect placed(*rc);
            placed.top += (format & DT_BOTTOM) ? free : free / 2;
            rt->DrawTextEx(text, len, &placed, format & ~(DT_VCENTER | DT_BOTTOM), spacing);
            return;
        }
        // The text fills or exceeds the box: it starts at the top, so its first lines are the ones
        // that stay in view.
        format &= ~(DT_VCENTER | DT_BOTTOM);
    }
    rt->DrawTextEx(text, len, rc, format, spacing);
}

void SWindow::OnPaint(IRenderTarget* rt)
{
    SStringW text = GetWindowText();
    if (text.IsEmpty() || !rt) return;
    SPainter painter;
    BeforePaint(rt, painter);
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(m_nScale));
    DrawText(rt, text, text.GetLength(), &rc, m_style.GetTextAlign());
    AfterPaint(rt, painter);
}

// ---------------------------------------------------------------------------
// messages

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wp, LPARAM lp, BOOL* handled)
{
    // Keeps this window alive until the message is done, even if a handler destroys it; the
    // members used below stay valid.
    SWindowMgr::DispatchScope scope;
    LRESULT result = 0;
    // Handlers may send further messages to the same window, so the flag of the outer message is
    // put back afterwards.
    BOOL saved = m_bMsgHandled;
    m_bMsgHandled = TRUE;
    BOOL h = ProcessSwndMessage(msg, wp, lp, result);
    m_bMsgHandled = saved;
    if (handled) *handled = h;
    return result;
}

BOOL SWindow::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    return ProcessSwndMessageBase(uMsg, wParam, lParam, lResult);
}

// Default handling of the messages a plain window knows. TRUE means handled; unknown messages give
// FALSE with a result of 0. The paint messages carry the render target in wParam.
BOOL SWindow::ProcessSwndMessageBase(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    lResult = 0;
    switch (uMsg) {
    case WM_PAINT:
        OnPaint(reinterpret_cast<IRenderTarget*>(wParam));
        return TRUE;
    case WM_ERASEBKGND:
        OnEraseBkgnd(reinterpret_cast<IRenderTarget*>(wParam));
        lResult = 1;
        return TRUE;
    case WM_NCPAINT:
        if (m_pNcSkin) m_pNcSkin->DrawByState(reinterpret_cast<IRenderTarget*>(wParam), m_rcWindow, GetStateIndex());
        return TRUE;
    case WM_LBUTTONDOWN:
    // A double click counts as a press too, so the second of two quick clicks also leads to
    // OnClick on release.
    case WM_LBUTTONDBLCLK: {
        EventLButtonDown evt(this);
        evt.pt = PointFromLParam(lParam);
        FireEvent(evt);
        if (m_bFocusable) SetFocus();
        SetCapture();
        ModifyState(WndState_PushDown, 0, true);
        return TRUE;
    }
    case WM_LBUTTONUP: {
        // Read first, because ModifyState below clears the bit.
        bool wasPushed = (m_dwState & WndState_PushDown) != 0;
        ReleaseCapture();
        ModifyState(0, WndState_PushDown, true);
        const CPoint pt = PointFromLParam(lParam);
        // A click needs the press to have begun here, the release to lie inside, and no disabled
        // window up the chain.
        if (wasPushed && m_rcWindow.PtInRect(pt) && !IsDisabled(true)) OnClick();
        return TRUE;
    }
    case WM_MOUSEHOVER: {
        ModifyState(WndState_Hover, 0, true);
        EventMouseHover evt(this);
        FireEvent(evt);
        return TRUE;
    }
    case WM_MOUSELEAVE: {
        // Dropping the pushed bit here means that leaving with the button down and coming back
        // does not count as a click.
        ModifyState(0, WndState_Hover | WndState_PushDown, true);
        EventMouseLeave evt(this);
        FireEvent(evt);
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The focus itself is kept by the container; the window only has to redraw its look.
        Invalidate();
        return TRUE;
    default:
        return FALSE;
    }
}

// Returns the handle of the deepest visible window under the point, or 0 when the point misses
// this one. A window whose children are all missed answers for itself.
SWND SWindow::SwndFromPoint(CPoint pt) const
{
    if (!IsVisible() || !m_rcWindow.PtInRect(pt)) return 0;
    // Children scrolled under a panel's bars or its border are not there.
    if (m_pFirstChild && !GetClientRect().PtInRect(pt)) return m_swnd;
    // Last child first, since it is painted on top.
    for (SWindow* c = m_pLastChild; c; c = c->m_pPrevSibling) {
        // A child transparent to messages is passed over with everything inside it, so the point
        // reaches what lies behind.
        if (!c->IsVisible() || c->m_bMsgTransparent) continue;
        if (SWND hit = c->SwndFromPoint(pt)) return hit;
    }
    return m_swnd;
}

bool SWindow::OnSetCursor(const CPoint& pt)
{
    // Stays in force when the style names no cursor or an unknown one.
    LPCWSTR id = IDC_ARROW;
    const SStringW& c = m_style.m_strCursor;
    if (c.EqualsNoCase(L"hand"))
        id = IDC_HAND;
    else if (c.EqualsNoCase(L"ibeam"))
        id = IDC_IBEAM;
    else if (c.EqualsNoCase(L"wait"))
        id = IDC_WAIT;
    else if (c.EqualsNoCase(L"sizeall"))
        id = IDC_SIZEALL;
    else if (c.EqualsNoCase(L"sizewe"))
        id = IDC_SIZEWE;
    else if (c.EqualsNoCase(L"sizens"))
        id = IDC_SIZENS;
    ::SetCursor(::LoadCursorW(nullptr, id));
    return true;
}

BOOL SWindow::SetTimer(UINT id, UINT elapseMs)
{
    // Timers belong to the container, which gets the handle along with the id; ids therefore need
    // to differ only within one window.
    return m_pContainer ? m_pContainer->SetControlTimer(m_swnd, id, elapseMs) : FALSE;
}

BOOL SWindow::KillTimer(UINT id)
{
    return m_pContainer ? m_pContainer->KillControlTimer(m_swnd, id) : FALSE;
}

// ---------------------------------------------------------------------------
// events

bool SWindow::FireEvent(EventArgs& evt)
{
    // A muted set stops the event altogether: it neither reaches the handlers nor bubbles up.
    if (m_evtSet.IsMuted()) return false;
    SWindowMgr::DispatchScope scope;
    // Filled in only at the source, so an event passed up through an owner still carries the id
    // and name of the window that raised it.
    if (evt.sender == this) {
        evt.idFrom = m_nID;
        evt.nameFrom = m_strName;
    }
    m_evtSet.FireEvent(&evt);
    if (evt.bubbleUp) {
        // With an owner the event goes there; the container is asked from here only without one,
        // and its answer counts as one more handler.
        if (m_pOwner)
            m_pOwner->FireEvent(evt);
        else if (m_pContainer && m_pContainer->OnFireEvent(&evt))
            ++evt.handled;
    }
    return evt.handled > 0;
}

// A window with neither an id nor a name gives no command, as a receiver could not tell where it
// came from.
void SWindow::OnClick()
{
    if (m_nID != 0 || !m_strName.IsEmpty()) FireCommand();
}

bool SWindow::FireCommand()
{
    EventCmd evt(this);
    return FireEvent(evt);
}

}  // namespace SOUI
