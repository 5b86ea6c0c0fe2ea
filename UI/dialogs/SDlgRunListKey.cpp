/*
 * Builds a three-page table when the dialog starts and remembers the chosen page.
 * ProcessWindowMessage runs OnInit on WM_INITDIALOG; OnInit restores the page through
 * PageFromSetting and SelectPage, then FillPage turns the rows into XML and adds them as child
 * windows. Tab clicks reach _HandleEvent, which uses the same SelectPage and stores the page as
 * decimal text, the form PageFromSetting reads. One index serves the tab pages, tabButtons_ and
 * the button ids, so their orders must agree.
 */
#include "UI/dialogs/SDlgRunListKey.h"

#include "UI/modules/AccountModule.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"

namespace SOUI {

namespace {

constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";

}  // namespace

SDlgRunListKey::SDlgRunListKey() : SDlgBase(L"LAYOUT:XML_DLG_RUN_LIST_KEY")
{
}

int SDlgRunListKey::PageFromSetting(const std::wstring& text)
{
    if (text.empty()) return 2;
    // Leading digits only (an optional sign first); the value is capped so
    // that a long run of digits cannot overflow.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    // "1x" gives 1 and "abc" gives 0, while "12" and "-1" are out of range and give page 2. Digits
    // are taken only while the value is below 1000, so "99999" stops at 9999.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value < 1000 ? value * 10 + (text[i] - L'0') : value;
    if (negative) value = -value;
    return value >= 0 && value < kPageCount ? static_cast<int>(value) : 2;
}

std::vector<BootKeyRow> SDlgRunListKey::BoardRows()
{
    // Order is layout here: FillPage puts three neighbouring entries on one line, so an entry
    // added in the middle shifts all that follow.
    return {{L"华硕主板", L"F8"},       {L"技嘉主板", L"F12"},        {L"微星主板", L"F8"},
            {L"映泰主板", L"F9"},       {L"梅捷主板", L"ESC或F12"},   {L"七彩虹主板", L"ESC或F11"},
            {L"华擎主板", L"F11"},      {L"斯巴达克主板", L"ESC"},    {L"昂达主板", L"F11"},
            {L"双敏主板", L"ESC"},      {L"翔升主板", L"F10"},        {L"精英主板", L"ESC或F11"},
            {L"冠盟主板", L"F11或F12"}, {L"富士康主板", L"ESC或F12"}, {L"顶星主板", L"F11或F12"},
            {L"铭瑄主板", L"ESC"},      {L"盈通主板", L"F8"},         {L"捷波主板", L"ESC"},
            {L"Intel主板", L"F12"},     {L"杰微主板", L"ESC或F8"},    {L"致铭主板", L"F12"},
            {L"磐英主板", L"ESC"},      {L"磐正主板", L"ESC"},        {L"冠铭主板", L"F9"}};
}

std::vector<BootKeyRow> SDlgRunListKey::NotebookRows()
{
    return {{L"联想笔记本", L"F12"},      {L"宏基笔记本", L"F12"},     {L"华硕笔记本", L"ESC"},
            {L"惠普笔记本", L"F9"},       {L"联想Tinkpad", L"F12"},    {L"戴尔笔记本", L"F12"},
            {L"神州笔记本", L"F12"},      {L"东芝笔记本", L"F12"},     {L"三星笔记本", L"F12"},
            {L"IBM笔记本", L"F12"},       {L"富士通笔记本", L"F12"},   {L"海尔笔记本", L"F12"},
            {L"方正笔记本", L"F12"},      {L"清华同方笔记本", L"F12"}, {L"微星笔记本", L"F11"},
            {L"明基笔记本", L"F9"},       {L"技嘉笔记本", L"F12"},     {L"Gateway笔记本", L"F12"},
            {L"EMachines笔记本", L"F12"}, {L"索尼笔记本", L"ESC"},     {L"苹果笔记本", L"长按“Option”"},
            {L"小米笔记本", L"F12"},      {L"外星人笔记本", L"F12"}};
}

std::vector<BootKeyRow> SDlgRunListKey::BrandRows()
{
    return {{L"联想台式机", L"F12"}, {L"惠普台式机", L"F12"}, {L"宏基台式机", L"F12"}, {L"戴尔台式机", L"ESC"},
            {L"神舟台式机", L"F12"}, {L"华硕台式机", L"F12"}, {L"方正台式机", L"F12"}, {L"清华同方台式机", L"F12"},
            {L"海尔台式机", L"F12"}, {L"明基台式机", L"F12"}};
}

// A name or key holding a straight double quote, "<" or "&" would break the markup. The curly
// quotes around "Option" in the notebook table do not end the attribute. The weighted empty window
// takes the spare width and pushes the key to the right edge.
std::wstring SDlgRunListKey::RowXml(const wchar_t* skin, const std::wstring& name, const std::wstring& key)
{
    // The texts are the program's own table, inserted as they are.
    return std::wstring(L"<window layout=\"hbox\" gravity=\"center\" size=\"-2,40\" skin=\"") + skin + L"\">" +
        L"<text extend_left=\"15\" size=\"-1,-1\" class=\"ls_left_text\" text=\"" + name + L"\"/>" +
        L"<window size=\"0,0\" weight=\"1\" />" +
        L"<text extend_right=\"3\" size=\"67,-1\" class=\"ls_right_text\" align=\"center\" text=\"" + key + L"\"/>" +
        L"</window>";
}

BOOL SDlgRunListKey::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                          DWORD dwMsgMapID)
{
    // Runs before the base class sees the message, so the page and rows are already in place when
    // it does.
    if (uMsg == WM_INITDIALOG) OnInit();
    return SDlgBase::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
}

void SDlgRunListKey::OnInit()
{
    SWindow* root = GetRoot();
    if (SWindow* title = root->FindChildByName(L"text_title")) title->SetWindowText(kTitle);
    SetWindowText(kTitle);

    std::wstring stored;
    if (IAccountSettings* settings = CAccountModule::Instance()->GetSettings()) {
        const wchar_t* text = settings->GetString(kSettingName);
        // A std::wstring must not be built from a null pointer. Without settings or text the
        // string stays empty, which opens page 2.
        stored = text ? text : L"";
    }
    tabs_ = root->FindChildByName2<STabCtrl>(L"tab_moudle");
    // A button that is not found stays in the list as null, so the others keep their index;
    // SelectPage skips it.
    tabButtons_ = {root->FindChildByName(L"btn_computer_diy"), root->FindChildByName(L"btn_notebook"),
                   root->FindChildByName(L"btn_brand_computer")};
    SelectPage(PageFromSetting(stored));

    boardRows_ = BoardRows();
    notebookRows_ = NotebookRows();
    brandRows_ = BrandRows();
    FillPage(L"wd_diy", boardRows_);
    FillPage(L"wd_notebook", notebookRows_);
    FillPage(L"wd_brand", brandRows_);
}

void SDlgRunListKey::SelectPage(int page)
{
    if (tabs_) tabs_->SetCurSel(page);
    for (size_t i = 0; i < tabButtons_.size(); ++i) {
        if (tabButtons_[i]) {
            tabButtons_[i]->SetCheck(static_cast<int>(i) == page);
            tabButtons_[i]->Invalidate();
        }
    }
}

void SDlgRunListKey::FillPage(const wchar_t* prefix, const std::vector<BootKeyRow>& rows)
{
    SWindow* root = GetRoot();
    SWindow* columns[3] = {};
    // All three columns are looked up before any row is added, so a page is never left partly
    // filled.
    for (int c = 0; c < 3; ++c) {
        columns[c] = root->FindChildByName(std::wstring(prefix) + L"_" + std::to_wstring(c + 1));
        if (!columns[c]) return;
    }
    // Rounded up: the 23 notebook rows give (23 + 2) / 3 = 8 lines, with one cell left over in the
    // last.
    const size_t lines = (rows.size() + 2) / 3;
    const BootKeyRow empty;
    for (size_t line = 0; line < lines; ++line) {
        // Chosen by line, not by entry, so the three cells side by side share one stripe.
        const wchar_t* skin = line % 2 == 0 ? L"bg_list_1" : L"bg_list_2";
        for (size_t c = 0; c < 3; ++c) {
            const size_t index = line * 3 + c;
            // Leftover cells get a row without text, so the stripe runs across and the columns
            // stay equally long.
            const BootKeyRow& row = index < rows.size() ? rows[index] : empty;
            columns[c]->CreateChildren(RowXml(skin, row.name, row.key).c_str());
        }
    }
}

BOOL SDlgRunListKey::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD) {
        if (evt->nameFrom == L"btn_close") {
            evt->bubbleUp = false;
            EndDialog(IDCLOSE);
            return TRUE;
        }
        const int id = evt->idFrom;
        // Ids 10 to 12 become pages 0 to 2. Without settings the page still changes but is not
        // remembered.
        if (id >= kFirstTabId && id < kFirstTabId + kPageCount) {
            evt->bubbleUp = false;
            const int page = id - kFirstTabId;
            SelectPage(page);
            if (IAccountSettings* settings = CAccountModule::Instance()->GetSettings())
                settings->SetText(kSettingName, std::to_wstring(page).c_str());
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

}  // namespace SOUI
