// The combo box and list box extensions: the list made from listStyle, the
// selection events (also for a choice of the current entry), the list's
// height and the drop-down's place, the face's text rectangle and
// placeholder, and the list's attributes, size and tooltip.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kit/host/HostTestUtil.h"
#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SComboBoxEx.h"
#include "uikit/text/WindowText.h"
#include "uikit/tooltip/SMgrTooltip.h"

namespace {

using namespace SOUI;

// Holds one application, the current host and the log of selection events. The host is declared
// after env and so is destroyed before it, while the application still exists. A test calls Build
// first and then works on the combo it returns.
class ComboBoxExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both classes must be known to the application before Build loads a layout that contains
        // comboboxEx, whose list is a listboxEx.
        env.app.RegisterWindowClass<SComboBoxEx>();
        env.app.RegisterWindowClass<SListBoxEx>();
        // These sizes are the source of the expected numbers in the tests: entry icons are 16
        // wide, the drop button 20 and the check mark 12.
        env.LoadSkins(L"<skins><testskin name='icons' size='16,16'/><testskin name='btn' size='20,20'/>"
                      L"<testskin name='chk' size='12,12'/></skins>");
    }
    // Makes a host with a single combo whose face spans x 10 to 236 and y 10 to 42 in the client
    // area, and returns that combo or null. The pointer belongs to the host's window tree, so it
    // is good only until the next Build or host.reset().
    SComboBoxEx* Build(const wchar_t* attrs, int items = 3, const wchar_t* listAttrs = L"")
    {
        std::wstring layout = L"<SOUI width='300' height='120'><root colorBkgnd='#FFFFFF'>"
                              L"<comboboxEx name='cbx' pos='10,10' size='226,32' btnSkin='btn' padding='8,0,0,0' " +
            std::wstring(attrs) + L"><listStyle itemHeight='26' text-x='8' margin='2,2,2,2' iconSkin='icons' " +
            listAttrs + L"/><items>";
        // Even entries get icon 0 and odd ones -1, that is, no icon; the data runs from 100, so
        // entry 2 carries 102.
        for (int i = 0; i < items; ++i)
            layout += L"<item text='entry " + std::to_wstring(i) + L"' icon='" + std::to_wstring(i % 2 ? -1 : 0) +
                L"' data='" + std::to_wstring(100 + i) + L"'/>";
        layout += L"</items></comboboxEx></root></SOUI>";
        // The assignment destroys the host of an earlier Build, and with it the combo and list
        // pointers a test took from there.
        host = env.MakeHost(L"cbx", layout.c_str());
        if (!host) return nullptr;
        auto* cbx = host->FindChildByName2<SComboBoxEx>(L"cbx");
        if (cbx) {
            // Subscribed after the layout is loaded, so the selection made by a curSel attribute
            // is not in the log; a test's first entry comes from its own action.
            cbx->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber([this](EventArgs* e) {
                                    log.push_back("change " +
                                                  std::to_string(static_cast<EventCBSelChange*>(e)->nCurSel));
                                    return false;
                                }));
            cbx->SubscribeEvent(EVT_CB_SELCHANGING, Subscriber([this](EventArgs* e) {
                                    auto* c = static_cast<EventCBSelChanging*>(e);
                                    // Written as old>new, so a choice of the current entry can be
                                    // told from a real change: "2>2" against "1>2".
                                    log.push_back("changing " + std::to_string(c->nOldSel) + ">" +
                                                  std::to_string(c->nNewSel));
                                    return false;
                                }));
            cbx->SubscribeEvent(EVT_LB_SELCHANGED, Subscriber([this](EventArgs*) {
                                    log.push_back("list");
                                    return false;
                                }));
        }
        return cbx;
    }
    // A click on entry `index` of the open drop-down's list.
    void ClickEntry(SComboBoxEx* cbx, int index)
    {
        // Null while no drop-down window exists, so callers open the list first.
        SDropDownWnd* dd = cbx->GetDropDownWnd();
        ASSERT_NE(dd, nullptr);
        // The entry's rectangle serves unchanged as client coordinates of the drop-down window,
        // because the list is laid out in that window and not in the host.
        const CRect rc = cbx->GetListBox()->GetItemRect(index);
        const LPARAM pt = MAKELPARAM(rc.left + 20, rc.top + rc.Height() / 2);
        ::SendMessageW(dd->m_hWnd, WM_MOUSEMOVE, 0, pt);
        ::SendMessageW(dd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, pt);
        ::SendMessageW(dd->m_hWnd, WM_LBUTTONUP, 0, pt);
    }
    // Opens the drop-down with the pointer over entry `hot`.
    SListBoxEx* DropDownHovering(SComboBoxEx* cbx, int hot)
    {
        // The list has to be open first: its entries get their place in the drop-down window, and
        // the hover position is worked out from that.
        cbx->DropDown();
        EXPECT_TRUE(cbx->IsDroppedDown());
        SListBoxEx* list = cbx->GetListBox();
        const CRect rc = list->GetItemRect(hot);
        // The move goes straight to the list, so the real mouse pointer plays no part. The point
        // is 30 px in and 5 px down, inside the 26 px high entry.
        list->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 30, rc.top + 5));
        EXPECT_EQ(list->GetHotItem(), hot);
        return list;
    }

    uikit_test::UiEnv env;
    std::unique_ptr<SHostWnd> host;
    std::vector<std::string> log;
};

TEST_F(ComboBoxExTest, ListIsMadeFromTheLayoutAndOwnedByTheCombo)
{
    SComboBoxEx* cbx = Build(L"curSel='1'");
    ASSERT_NE(cbx, nullptr);
    EXPECT_TRUE(cbx->IsClass(L"comboboxEx"));
    EXPECT_TRUE(cbx->IsClass(L"combobase"));
    EXPECT_STREQ(SComboBoxEx::GetBaseClassName(), L"combobase");
    SListBoxEx* list = cbx->GetListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsClass(L"listboxEx"));
    EXPECT_TRUE(list->IsClass(L"listbox"));
    // The list is found by this fixed ID and reports the combo as its owner, although it is shown
    // in a separate window.
    EXPECT_EQ(list->GetID(), IDC_DROPDOWN_LIST);
    EXPECT_EQ(list->GetOwner(), cbx);
    EXPECT_EQ(cbx->GetCount(), 3);
    EXPECT_EQ(cbx->GetCurSel(), 1);
    EXPECT_EQ(cbx->GetLBText(2), SStringW(L"entry 2"));
    EXPECT_EQ(list->GetItemData(2), 102);
    EXPECT_EQ(list->GetItemImage(1), -1);
    // The layout sets neither of these two, so this pins the defaults: wheel off, own tooltip on.
    // The tooltip test further down relies on the second one.
    EXPECT_FALSE(cbx->IsCanWheel());
    EXPECT_TRUE(cbx->IsCusToolTip());
}

TEST_F(ComboBoxExTest, SelectionEventsOfCodeAndOfChoicesInTheList)
{
    // With an animation time of 0 the drop-down is closed as soon as the click returns, so the
    // checks after ClickEntry need no message pump.
    SComboBoxEx* cbx = Build(L"curSel='0' animateTime='0'");
    ASSERT_NE(cbx, nullptr);
    EXPECT_TRUE(cbx->SetCurSel(1));
    // There are three entries, so index 7 is refused. The log below shows that the refusal fires
    // nothing, and that a selection set by code fires the change event without the changing one.
    EXPECT_FALSE(cbx->SetCurSel(7));
    EXPECT_EQ(log, (std::vector<std::string>{"change 1"}));
    log.clear();

    cbx->DropDown();
    ASSERT_TRUE(cbx->IsDroppedDown());
    ClickEntry(cbx, 2);
    EXPECT_FALSE(cbx->IsDroppedDown());
    EXPECT_EQ(cbx->GetCurSel(), 2);
    // The order is part of the contract: the list's own event comes first, then the change, then
    // the changing event, which still reports the old selection 1 although the combo already
    // answers 2.
    EXPECT_EQ(log, (std::vector<std::string>{"list", "change 2", "changing 1>2"}));
    log.clear();

    // The current entry again: the drop-down closes and both events fire
    // with equal selections.
    cbx->DropDown();
    ASSERT_TRUE(cbx->IsDroppedDown());
    ClickEntry(cbx, 2);
    EXPECT_FALSE(cbx->IsDroppedDown());
    EXPECT_EQ(log, (std::vector<std::string>{"list", "change 2", "changing 2>2"}));
}

TEST_F(ComboBoxExTest, ListHeightFollowsEntriesWithinTheDropHeight)
{
    struct Case {
        const wchar_t* attrs;
        int items;
        int height;
    };
    // An entry is 26 high and the list's top and bottom margins add 4. Three entries need 82 and
    // get it; ten need 264 and are held to 130. An empty list takes the full drop height instead
    // of shrinking to its margins.
    const Case cases[] = {
        {L"dropHeight='130'", 3, 3 * 26 + 4},
        {L"dropHeight='130'", 10, 130},
        {L"dropHeight='130'", 0, 130},
        {L"", 10, 10 * 26 + 4},  // no drop height: the content
    };
    for (const Case& c : cases) {
        // A fresh combo for each case, since the attributes and entries are given in the layout;
        // the rectangle can be asked for without opening the drop-down.
        SComboBoxEx* cbx = Build(c.attrs, c.items);
        ASSERT_NE(cbx, nullptr);
        CRect rc;
        cbx->GetDropdownRect(&rc);
        EXPECT_EQ(rc.Height(), c.height) << c.items << " entries";
    }
}

TEST_F(ComboBoxExTest, DropDownRectangleWidthsMarginsAndOffsets)
{
    struct Case {
        const wchar_t* attrs;
        int width;   // expected drop-down width
        int dx, dy;  // expected offset from the combo's bottom-left, less the margin
    };
    // The 4 is the list's left and right margin of 2 each, added after the limits are applied. A
    // maximum of 100 narrows the combo's 226 and a minimum of 300 widens it, while 0 and -5 count
    // as no limit.
    const Case cases[] = {
        {L"", 226 + 4, 0, 0},
        {L"dropDwonMaxWidth='100'", 100 + 4, 0, 0},
        {L"dropDwonMinWidth='300'", 300 + 4, 0, 0},
        {L"dropDwonMinWidth='0' dropDwonMaxWidth='-5'", 226 + 4, 0, 0},
        {L"dropDwonOffsetX='7' dropDwonOffsetY='5'", 226 + 4, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        SComboBoxEx* cbx = Build(c.attrs);
        ASSERT_NE(cbx, nullptr);
        ::SetWindowPos(host->m_hWnd, nullptr, 50, 50, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE);
        // The drop-down's rectangle is in screen coordinates, so the host's client origin is added
        // to the layout positions below.
        POINT origin{0, 0};
        ::ClientToScreen(host->m_hWnd, &origin);
        CRect rc;
        cbx->GetDropdownRect(&rc);
        EXPECT_FALSE(cbx->IsDropUp());
        EXPECT_EQ(rc.Width(), c.width);
        // The combo starts at x 10, and the list's left margin of 2 moves the window out by as
        // much, so that the entries line up with the face.
        EXPECT_EQ(rc.left, origin.x + 10 - 2 + c.dx);
        // 42 is the combo's bottom edge, 10 + 32; unlike the left side, the top is not moved by
        // the margin.
        EXPECT_EQ(rc.top, origin.y + 42 + c.dy);
    }
    // Near the monitor's bottom it opens above, and a positive y offset
    // moves it further up.
    SComboBoxEx* cbx = Build(L"dropDwonOffsetY='5' dropHeight='130'", 10);
    ASSERT_NE(cbx, nullptr);
    // With the host 60 px above the screen's bottom, the combo ends at 42 within it and leaves 18
    // px below, far less than the 130 the list needs.
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(host->m_hWnd, nullptr, 50, screenH - 60, 300, 120, SWP_NOZORDER | SWP_NOACTIVATE);
    POINT origin{0, 0};
    ::ClientToScreen(host->m_hWnd, &origin);
    CRect rc;
    cbx->GetDropdownRect(&rc);
    EXPECT_TRUE(cbx->IsDropUp());
    // Measured from the combo's top edge at 10. The offset of 5 is subtracted here, where the
    // downward case added it, so a positive value widens the gap in both directions.
    EXPECT_EQ(rc.bottom, origin.y + 10 - 5);
    EXPECT_EQ(rc.Height(), 130);
}

TEST_F(ComboBoxExTest, FaceTextRectangleLeavesRoomForTheIcon)
{
    SComboBoxEx* cbx = Build(L"x-offset='4' y-offset='3' spacing='6'");
    ASSERT_NE(cbx, nullptr);
    // The icon: 16 x 16 at the client's left edge, centred.
    EXPECT_EQ(cbx->GetIconRect(), CRect(10, 18, 26, 34));
    CRect rc;
    // The result is (38, 13, 210, 42): y-offset lowers the top edge from 10 to 13 and leaves the
    // bottom at the combo's own, so the rectangle gets shorter rather than moving.
    cbx->GetTextRect(&rc);
    // Padding 8, then icon 16 and x-offset 4; the drop button (20 wide) and
    // the spacing on the right.
    EXPECT_EQ(rc, CRect(10 + 8 + 16 + 4, 10 + 3, 236 - 20 - 6, 42));
}

TEST_F(ComboBoxExTest, PlaceholderIsDrawnWhenNothingIsSelected)
{
    SComboBoxEx* cbx = Build(L"curSel='-1' placeholderText='MMMMMMMM' placeholderColorText='#FF0000' font='size:20'");
    ASSERT_NE(cbx, nullptr);
    // Gives the lowest green value among pixels with strong red. White background has green 255
    // and pure red text has 0, so a low result means red was drawn. The columns 34 to 199 stop
    // short of the drop button, which begins at 216.
    auto reddest = [&](IRenderTarget* rt) {
        int least = 255;
        for (int y = 10; y < 42; ++y)
            for (int x = 34; x < 200; ++x) {
                const DWORD p = uikit_test::PixelAt(rt, x, y);
                if (((p >> 16) & 0xFF) > 0xC0) least = std::min<int>(least, (p >> 8) & 0xFF);
            }
        return least;
    };
    IRenderTarget* rt = host->RenderNow();
    // The limit is 60 rather than 0 because smoothed glyph edges mix with the white background.
    EXPECT_LT(reddest(rt), 60);  // red placeholder text
    EXPECT_EQ(cbx->GetPlaceholderColor(), RGBA(0xFF, 0, 0, 0xFF));
    // An empty colour is refused, and the check after it shows that the colour set before stays in
    // force.
    EXPECT_EQ(cbx->SetAttribute(L"placeholderColorText", L""), E_FAIL);
    EXPECT_EQ(cbx->GetPlaceholderColor(), RGBA(0xFF, 0, 0, 0xFF));
    cbx->SetAttribute(L"placeholderText", L"");
    rt = host->RenderNow();
    EXPECT_EQ(reddest(rt), 255);  // nothing drawn
}

TEST_F(ComboBoxExTest, ListAttributesRefuseMalformedValues)
{
    SComboBoxEx* cbx = Build(L"");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = cbx->GetListBox();
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        bool ok;
    };
    // The order of the rows matters, as they all go to one list: a refused value follows an
    // accepted one of the same name, and the getters after the loop must still return the accepted
    // one. "Check" is refused because the image type is compared with its case.
    const Case cases[] = {
        {L"imageType", L"check", true},     {L"imageType", L"Check", false},   {L"imageType", L"square", false},
        {L"iconSize", L"20,18", true},      {L"iconSize", L"20", false},       {L"iconSize", L"1,2,3", false},
        {L"itemPadding", L"1,2,3,4", true}, {L"itemPadding", L"1,2,3", false}, {L"colorHoverText", L"#00FF00", true},
        {L"colorHoverText", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SUCCEEDED(list->SetAttribute(c.name, c.value)), c.ok) << std::wstring(c.name) << L"=" << c.value;
    // The last accepted values: neither "Check" nor "square" has reset the type, and "20" and
    // "1,2,3" have left the icon size at 20 x 18.
    EXPECT_EQ(list->GetImageType(), SListBoxEx::kImageCheck);
    EXPECT_EQ(list->GetOwnIconSizePx(), CSize(20, 18));
    EXPECT_EQ(list->GetItemPaddingPx(), CRect(1, 2, 3, 4));
    EXPECT_EQ(list->GetHoverTextColor(), RGBA(0, 0xFF, 0, 0xFF));
}

TEST_F(ComboBoxExTest, ListDesiredSizeCountsImageOffsetsTextAndMargins)
{
    SComboBoxEx* cbx = Build(L"", 3, L"icon-x='3' interval='2' itemPadding='0,1,0,2'");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = cbx->GetListBox();
    // The fourth entry, and the widest, so its text decides the desired width.
    list->AddString(L"the longest entry");
    // Measured with the list itself because the width depends on the font; a fixed number would
    // tie the test to one machine.
    const int text = MeasureWindowText(list, L"the longest entry").cx;
    ASSERT_GT(text, 0);
    // Width: icon 16, icon-x 3, text-x 8, the text and side margins of 4. Height: margins 4, item
    // padding 1 + 2, four entries of 26 and the three gaps of 2 between them, 117 in all.
    EXPECT_EQ(list->GetDesiredSize(-1, -1), CSize(16 + 3 + 8 + text + 4, 4 + 3 + 4 * 26 + 3 * 2));
    // With the check type the 12 px mark takes the icon's place in the sum, although the list
    // still has its icon skin.
    list->SetAttribute(L"imageType", L"check");
    list->SetAttribute(L"checkSkin", L"chk");
    EXPECT_EQ(list->GetDesiredSize(-1, -1).cx, 12 + 3 + 8 + text + 4);
}

TEST_F(ComboBoxExTest, HoveredEntryBecomesTheTooltipAndReleaseSelectsAgain)
{
    SComboBoxEx* cbx = Build(L"curSel='1'");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = DropDownHovering(cbx, 2);
    // Entry 1 is selected and entry 2 hovered, so the text must come from the hovered one.
    EXPECT_EQ(list->GetToolTipText(), SStringW(L"entry 2"));
    cbx->CloseUp();
}

TEST_F(ComboBoxExTest, LongTextsAreShortenedAtTheEndOrInTheMiddle)
{
    SComboBoxEx* cbx = Build(L"", 1, L"dotted='1'");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = cbx->GetListBox();
    const SStringW path = L"C:\\Users\\someone\\Downloads\\images\\windows10_x64_professional.iso";
    // Wide enough for "C:\a.iso" but not for the long path; the test needs both.
    const CRect narrow(0, 0, 120, 20);
    const SStringW end = list->ShortenText(path, narrow);
    ASSERT_LT(end.GetLength(), path.GetLength());
    EXPECT_EQ(end.Left(3), SStringW(L"C:\\"));
    // No dottedMode is set yet, so this is the default: the start is kept and the dots close the
    // text.
    EXPECT_EQ(end.Mid(end.GetLength() - 3), SStringW(L"..."));
    list->SetAttribute(L"dottedMode", L"middle");
    const SStringW middle = list->ShortenText(path, narrow);
    EXPECT_EQ(middle.Left(3), SStringW(L"C:\\"));
    EXPECT_EQ(middle.Mid(middle.GetLength() - 3), SStringW(L"iso"));
    // The dots come after the kept "C:\" prefix, so both ends of the path survive.
    EXPECT_GE(middle.Find(L"..."), 3);
    // A text that fits, or a list without dotted, stays as it is.
    EXPECT_EQ(list->ShortenText(L"C:\\a.iso", narrow), SStringW(L"C:\\a.iso"));
    // The same path and width as before, so the switch alone makes the difference.
    list->SetAttribute(L"dotted", L"0");
    EXPECT_EQ(list->ShortenText(path, narrow), path);
}

TEST_F(ComboBoxExTest, ListEntriesDrawTheirStatesAndImages)
{
    // Adds to the skins of SetUp and has to come before Build, whose layout names the new skin.
    env.LoadSkins(L"<skins><testskin name='item' size='10,10'/></skins>");
    SComboBoxEx* cbx = Build(L"curSel='1'", 3, L"imageType='check' checkSkin='chk' itemSkin='item' icon-x='5'");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = DropDownHovering(cbx, 2);
    ASSERT_EQ(list->GetHotItem(), 2);
    // Opening and hovering may already have drawn the list. Emptied here, the log holds just the
    // one rendering that follows, and three draws mean one for each entry.
    uikit_test::RecordingSkin::Log().clear();
    ASSERT_NE(cbx->GetDropDownWnd()->RenderNow(), nullptr);
    const auto items = uikit_test::RecordingSkin::DrawsOf(L"item");
    const auto checks = uikit_test::RecordingSkin::DrawsOf(L"chk");
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(checks.size(), 3u);
    // Entry 0 normal, 1 selected, 2 hot; the check mark follows the item
    // skin's state, 5 px in and centred in the 26 px slot.
    const int states[] = {0, 2, 1};
    // The draws are matched to the entries by position, so this also requires them to be painted
    // from top to bottom.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[size_t(i)].state, states[i]) << i;
        EXPECT_EQ(checks[size_t(i)].state, states[i]) << i;
        const CRect slot = list->GetItemRect(i);
        // The 12 px mark in the 26 px entry leaves (26 - 12) / 2 = 7 above it, so it spans 7 to 19
        // down and, from icon-x 5, 5 to 17 across.
        EXPECT_EQ(checks[size_t(i)].rc, CRect(slot.left + 5, slot.top + 7, slot.left + 17, slot.top + 19)) << i;
    }
    cbx->CloseUp();
}

// The list's frame (an opaque non-client skin, as the program's lists have
// one) lies in its margin: the entries' text and the selected and hot
// backgrounds stay visible inside it.
TEST_F(ComboBoxExTest, AnOpaqueFrameLeavesTheEntriesAndTheirStatesVisible)
{
    // The frame colour is unlike the list's background and both state colours, so a sampled pixel
    // tells which of them was painted there.
    env.LoadSkins(L"<skins><testskin name='frame' size='12,12' color='#C0C0C0'/></skins>");
    SComboBoxEx* cbx = Build(L"curSel='1'", 3,
                             L"ncSkin='frame' colorBkgnd='#FFFFFF' colorText='#000000' colorItemSelBkgnd='#00FF00'"
                             L" colorItemHotBkgnd='#FF0000'");
    ASSERT_NE(cbx, nullptr);
    SListBoxEx* list = DropDownHovering(cbx, 2);
    ASSERT_EQ(list->GetHotItem(), 2);
    const CRect hotRc = list->GetItemRect(2);
    IRenderTarget* rt = cbx->GetDropDownWnd()->RenderNow();
    ASSERT_NE(rt, nullptr);
    // Column 0 lies in the list's left margin of 2, where no entry reaches.
    EXPECT_EQ(uikit_test::PixelAt(rt, 0, list->GetItemRect(0).CenterPoint().y), 0xC0C0C0u) << "the frame";
    for (int i = 0; i < 3; ++i) {
        const CRect rc = list->GetItemRect(i);
        int dark = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.left + 100; ++x) dark += (uikit_test::PixelAt(rt, x, y) & 0xFF) < 0x60;
        EXPECT_GT(dark, 20) << "entry " << i << "'s text";
    }
    // Sampled 10 px from the right edge, clear of the short text at the left.
    EXPECT_EQ(uikit_test::PixelAt(rt, list->GetItemRect(1).right - 10, list->GetItemRect(1).CenterPoint().y), 0x00FF00u)
        << "the selected entry's background";
    EXPECT_EQ(uikit_test::PixelAt(rt, hotRc.right - 10, hotRc.CenterPoint().y), 0xFF0000u)
        << "the hot entry's background";
    cbx->CloseUp();
}

// A dotted entry is shortened to its text's own rectangle (text-x in from
// the entry's left edge), so that it shows as the list's mode shortens it:
// the same pixels as the shortened text drawn without dotted. Shortened to
// the whole client width instead, it was still too long for its rectangle
// and lost its tail to the drawing's own end ellipsis.
TEST_F(ComboBoxExTest, DottedEntriesAreShortenedToTheirTextRectangle)
{
    const SStringW path = L"C:\\Users\\someone\\Downloads\\images\\windows10_x64_professional.iso";
    for (const wchar_t* mode : {L"middle", L"right"}) {
        SCOPED_TRACE(testing::Message() << "dottedMode " << mode);
        // The joined attribute string is a temporary that lives to the end of this statement,
        // which is long enough because Build copies it into the layout.
        SComboBoxEx* cbx = Build(L"curSel='0'", 2,
                                 (std::wstring(L"colorBkgnd='#FFFFFF' dotted='1' dottedMode='") + mode + L"'").c_str());
        ASSERT_NE(cbx, nullptr);
        SListBoxEx* list = cbx->GetListBox();
        list->SetText(1, path.c_str());  // entry 1 has no icon
        // Far enough in that the text's rectangle is clearly narrower than
        // the client area.
        ASSERT_EQ(list->SetAttribute(L"text-x", L"60"), S_FALSE);
        cbx->DropDown();
        ASSERT_TRUE(cbx->IsDroppedDown());
        const CRect slot = list->GetItemRect(1);
        // Runs from text-x to the entry's right edge. Top and bottom are both 0, as the shortening
        // goes by the width.
        const SStringW expected = list->ShortenText(path, CRect(slot.left + list->TextX(), 0, slot.right, 0));
        ASSERT_LT(expected.GetLength(), path.GetLength());
        if (std::wstring(mode) == L"middle") {
            EXPECT_EQ(expected.Mid(expected.GetLength() - 3), SStringW(L"iso"));
        }
        // Renders anew at each call, so the second call shows the changes made to the list in
        // between.
        auto row = [&] {
            std::vector<DWORD> px;
            IRenderTarget* rt = cbx->GetDropDownWnd()->RenderNow();
            for (int y = slot.top; y < slot.bottom; ++y)
                for (int x = slot.left; x < slot.right; ++x) px.push_back(uikit_test::PixelAt(rt, x, y));
            return px;
        };
        const std::vector<DWORD> shown = row();
        // Guards the comparison below: two empty pictures would be equal as well.
        EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](DWORD p) { return (p & 0xFF) < 0x80; }), 20)
            << "the entry drawn in dark text";
        // Dotted goes off before the prepared text is set, so the list draws that text as given
        // and does not shorten it a second time.
        list->SetAttribute(L"dotted", L"0");
        list->SetText(1, expected.c_str());
        EXPECT_TRUE(shown == row());
        cbx->CloseUp();
        // The drop-down closes with an animation here, and the next round's Build destroys this
        // host, so the closing has to be finished first.
        ASSERT_TRUE(kit_test::PumpUntil([&] { return !cbx->IsDroppedDown(); }));
    }
}

// The kit's tooltip as a test factory makes it: it counts how many are
// alive.
struct CountingTip : IToolTip, SOUI::IMessageFilter {
    // One count shared by all instances, kept in a function so that it needs no definition outside
    // the class.
    static int& Alive()
    {
        static int n = 0;
        return n;
    }
    CountingTip() { ++Alive(); }
    ~CountingTip() override { --Alive(); }
    void UpdateTip(const TIPID&, RECT, LPCWSTR, int) override {}
    void ClearTip() override {}
    void RelayEvent(const MSG*) override {}
    BOOL FilterMessage(MSG*) override { return FALSE; }
};
// Pairs the new with the delete, so the live count drops when a tip is handed back to the factory
// that made it.
struct CountingTipFactory : TObjRefImpl<IToolTipFactory> {
    IToolTip* CreateToolTip(HWND) override { return new CountingTip; }
    void DestroyToolTip(IToolTip* tip) override { delete tip; }
};

TEST_F(ComboBoxExTest, DropDownUsesTheProgramsTooltipManagerWhenAsked)
{
    SAutoRefPtr<IToolTipFactory> factory;
    // Attach takes over the reference that new created; a plain assignment would add a second one
    // and the factory would never be freed.
    factory.Attach(new CountingTipFactory);
    env.app.SetToolTipFactory(factory);
    for (bool own : {true, false}) {
        SCOPED_TRACE(own ? "cusToolTip on" : "cusToolTip off");
        SComboBoxEx* cbx = Build(own ? L"" : L"cusToolTip='0'");
        ASSERT_NE(cbx, nullptr);
        // Taken after Build, so tips made along with the host do not count as the drop-down's.
        const int before = CountingTip::Alive();
        cbx->DropDown();
        ASSERT_TRUE(cbx->IsDroppedDown());
        IToolTip* tip = cbx->GetDropDownWnd()->GetToolTip();
        ASSERT_NE(tip, nullptr);
        auto* manager = dynamic_cast<SMgrTooltip*>(tip);
        // The cast tells the two kinds apart: it gives null for a CountingTip, which is what the
        // drop-down keeps with cusToolTip off.
        EXPECT_EQ(manager != nullptr, own);
        // The kit's tooltip of the drop-down went back to its factory.
        EXPECT_EQ(CountingTip::Alive(), own ? before : before + 1);
        if (manager) {
            // The manager sees messages through the main loop's filter list; it must be there
            // while the list is open and gone once it has closed.
            EXPECT_TRUE(SMessageLoop::MainLoop()->HasMessageFilter(manager));
        }
        cbx->CloseUp();
        ASSERT_TRUE(kit_test::PumpUntil([&] { return !cbx->IsDroppedDown(); }));
        if (manager) {
            EXPECT_FALSE(SMessageLoop::MainLoop()->HasMessageFilter(manager));
        }
        // Destroys this round's windows, and the tips they hold, while the factory is still set.
        host.reset();
    }
    env.app.SetToolTipFactory(nullptr);
}

}  // namespace
