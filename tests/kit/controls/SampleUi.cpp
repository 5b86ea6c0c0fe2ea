/*
 * Builds the resources of a sample window in memory and runs the dialog that shows them.
 * InstallSampleResources fills the provider with layouts, generated pictures and an icon, then
 * loads the skins that name those pictures, so it has to run before a SampleDialog is created.
 * From then on everything is driven by messages: OnInitDialog hands out the bitmap and the tile
 * adapter and starts the timers, OnTimer advances the progress bar and the scripted steps, and
 * _HandleEvent logs events and reacts to them. The layouts and the code meet only through control
 * names, so a rename has to be made in both.
 */
#include "tests/kit/controls/SampleUi.h"

#include <cstring>
#include <string>

#include "tests/kit/render/ImageFixtures.h"
#include "kit/controls/SAdapterBase.h"
#include "kit/controls/SImageWnd.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/STabCtrl.h"
#include "kit/controls/STileView.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "base/Handles.h"

namespace kit_test {

using namespace SOUI;

namespace {

// Writes the low 16 bits of v in little-endian order, whatever the alignment of `at`. The vector
// must already reach past at + 1, since nothing here grows it.
void Put16(std::vector<BYTE>& f, size_t at, unsigned v)
{
    f[at] = BYTE(v), f[at + 1] = BYTE(v >> 8);
}
// Copies v in memory order, which is little-endian on Windows as BMP and ICO files need. It goes
// through memcpy because the header fields sit at offsets such as 2, 10 and 14, which are not
// multiples of four.
void Put32(std::vector<BYTE>& f, size_t at, DWORD v)
{
    std::memcpy(&f[at], &v, 4);
}

// Every control of the kit, at fixed places (the probes rely on them):
//   caption 0..480 x 0..32 with the icon at 8,8 and the title;
//   body text 12,44 260x40 (wrapped, dotted), the link below it at 12,90;
//   images at 300,44 (skin state), 350,44 (bitmap set by code), icon 400,44,
//   the animation at 440,96 (24x24);
//   progress 12,120 300x14; check 12,150 (as wide as its text); buttons
//   at y 146: ok 170, modal 270, next 370 (90x28 each); tab control 12,190
//   220x120 and the scroll view 244,190 224x120 beside it; the read-only
//   edit 12,320 and the editable edit 244,320 (26 high); the rich edit
//   12,356 456x36; the list box 12,400 150x96, the header 174,400 294x24
//   and the tile view under it 174,424 294x72 (tiles 90x30 from an
//   adapter); status 12,504.
const wchar_t kSampleLayout[] =
    L"<SOUI title='控件样例' width='480' height='530'>"
    L"<root colorBkgnd='#FFFFFF'>"
    L" <caption name='cap' pos='0,0' size='-2,32' colorBkgnd='#2F80ED'>"
    L"  <icon name='icon_logo' pos='8,8' size='-1,-1' src='logo:16'/>"
    L"  <text name='text_title' pos='32,0' size='-1,32' colorText='#FFFFFF' font='size:16' "
    L"text='控件样例：一键重装系统'/>"
    L"  <imgbtn name='btn_close' id='2' pos='-30,4' size='24,24' skin='sk_btn' accel='esc'/>"
    L" </caption>"
    L" <text name='text_body' pos='12,44' size='260,40' multiLines='1' dotted='1' valign='top' colorText='#222222'"
    L"  text='重装系统将删除系统盘已安装的软件和文档资料，建议将需要保留的文件复制到其他盘，避免重要文件丢失。'/>"
    L" <link name='link_help' pos='12,90' size='-1,-1' text='查看教程' colorText='#2F80ED' fontHover='underline:1'"
    L"  fontPush='underline:1,bold:1' href='https://127.0.0.1:9/help'/>"
    L" <img name='img_state' pos='300,44' size='40,40' skin='sk_cells' iconIndex='0'/>"
    L" <img name='img_bmp' pos='350,44' size='40,40'/>"
    L" <icon name='icon_big' pos='400,44' size='32,32' src='logo:16'/>"
    L" <gifplayer name='gif_loading' pos='440,96' size='24,24' skin='sk_anim'/>"
    L" <progress name='pg_download' pos='12,120' size='300,14' bkgndskin='pg_empty' posskin='pg_full' value='0'"
    L"  msgTransparent='1'/>"
    L" <check name='chk_protocol' pos='12,150' size='-1,20' skin='sk_chk' text='我已知晓，同意安装' "
    L"tip='请先勾选同意安装'/>"
    L" <imgbtn name='btn_ok' id='1' pos='170,146' size='90,28' skin='sk_btn' colorText='#FFFFFF' align='center'"
    L"  text='继续重装' enable='0'/>"
    L" <button name='btn_modal' pos='270,146' size='90,28' colorBkgnd='#DDDDDD' align='center' text='打开对话框'/>"
    L" <imgbtn name='btn_next' pos='370,146' size='90,28' skin='sk_btn' colorText='#FFFFFF' align='center' "
    L"text='下一页'/>"
    L" <tabctrl name='tab_main' pos='12,190' size='220,120' colorBkgnd='#F2F2F2' curSel='0'>"
    L"  <page name='page_online'><text name='text_page0' pos='10,10' size='-1,-1' text='第一页：在线重装'/>"
    L"   <img name='img_page0' pos='10,40' size='30,30' skin='sk_cells' iconIndex='1'/></page>"
    L"  <page name='page_udisk'><text name='text_page1' pos='10,10' size='-1,-1' text='第二页：U盘启动'/></page>"
    L" </tabctrl>"
    L" <scrollview name='sv_list' pos='244,190' size='224,120' colorBkgnd='#FFF8E1' viewSize='-2,-1' layout='vbox'>"
    L"  <text name='text_row0' size='-2,24' text='第 1 行：Windows 11 专业版'/>"
    L"  <text size='-2,24' text='第 2 行：Windows 10 专业版'/><text size='-2,24' text='第 3 行：Windows 10 家庭版'/>"
    L"  <text size='-2,24' text='第 4 行：Windows 8.1'/><text size='-2,24' text='第 5 行：Windows 7 旗舰版'/>"
    L"  <text size='-2,24' text='第 6 行：纯净版'/><text size='-2,24' text='第 7 行：企业版'/>"
    L"  <text name='text_row7' size='-2,24' text='第 8 行：教育版'/>"
    L" </scrollview>"
    L" <edit name='edit_info' pos='12,320' size='220,26' readOnly='1' colorBkgnd='#F7F7F7' colorText='#333333'"
    L"  inset='6,0,6,0' text='只读：系统盘 C:'/>"
    L" <edit name='edit_name' pos='244,320' size='224,26' colorBkgnd='#FAFAFA' inset='6,0,6,0' cueText='请输入名称'/>"
    L" <richedit name='re_note' pos='12,356' size='456,36' readOnly='1' multiLines='1' wordWrap='1' colorText='#444444'"
    L"  text='多行只读文本：重装完成后，当前使用的系统及系统盘内的文件都无法恢复，请务必确认已备份重要文件。'/>"
    L" <listbox name='lb_systems' pos='12,400' size='150,96' itemHeight='24' colorBkgnd='#FFFFFF'"
    L"  colorItemSelBkgnd='#D6E8FF' colorText='#333333' colorSelText='#0F5BB5'>"
    L"  <items><item text='Windows 11'/><item text='Windows 10'/><item text='Windows 8.1'/><item text='Windows 7'/>"
    L"  </items></listbox>"
    L" <header name='hdr_tools' pos='174,400' size='294,24' colorBkgnd='#E8E8E8' sortHeader='1'>"
    L"  <items><item width='100'>名称</item><item width='100'>大小</item><item width='94'>状态</item></items>"
    L" </header>"
    L" <tileview name='tv_tools' pos='174,424' size='294,72' colorBkgnd='#F5F5F5'>"
    L"  <template itemWidth='90' itemHeight='30'>"
    L"   <window name='tile_bk' pos='2,2,-2,-2' colorBkgnd='#2F80ED'><text name='tile_text' pos='4,0' size='-1,-2'"
    L"    colorText='#FFFFFF'/></window></template>"
    L" </tileview>"
    L" <text name='text_status' pos='12,504' size='456,24' colorText='#666666' text='就绪'/>"
    L"</root></SOUI>";

// The accelerators tie Enter to btn_yes and Esc to btn_no, so driveChild can answer the dialog
// with a key as well as with the mouse.
const wchar_t kChildLayout[] =
    L"<SOUI title='确认' width='260' height='120'>"
    L"<root colorBkgnd='#FFFFFF'>"
    L" <text name='text_ask' pos='10,10' size='-1,-1' text='确定继续吗？'/>"
    L" <imgbtn name='btn_yes' id='1' pos='10,70' size='100,30' skin='sk_btn' text='确定' accel='enter'/>"
    L" <imgbtn name='btn_no' id='2' pos='130,70' size='100,30' skin='sk_btn' text='取消' accel='esc'/>"
    L"</root></SOUI>";

// The `states` counts must match the number of colours given to CellsBmp in
// InstallSampleResources: 8 for the check box strip (128 px wide, 16 a state) and 3 for the cells
// (30 px wide, 10 a state). The button and progress colours repeat kButtonRgb, kButtonHoverRgb,
// kButtonOffRgb, kProgressEmptyRgb and kProgressFullRgb as text, so a change there has to be made
// here too.
const wchar_t kSkins[] =
    L"<skin>"
    L" <colorrect name='sk_btn' normal='#2F80ED' hover='#1C6FD8' pushdown='#0F5BB5' disable='#A0A0A0'/>"
    L" <imglist name='sk_chk' src='IMG:chk' states='8'/>"
    L" <colorrect name='pg_empty' normal='#D0D0D0'/>"
    L" <colorrect name='pg_full' normal='#27AE60'/>"
    L" <imglist name='sk_cells' src='IMG:cells' states='3'/>"
    L" <gif name='sk_anim' src='IMG:anim'/>"
    L"</skin>";

// Both timers belong to the same window and OnTimer tells them apart by these ids, so they must
// stay different.
constexpr UINT_PTR kProgressTimer = 50, kStepTimer = 51;

// The tools of the tile view: a tile per tool, built from the template.
class ToolAdapter : public SAdapterBase {
public:
    // At 90x30 three tiles fit across the 294 px of the view, so nine need 90 px of height where
    // the view has 72.
    int GetCount() override { return 9; }
    void GetView(int position, SWindow* item, SXmlNode tpl) override
    {
        // The template is built only into an item that has no children yet; an item handed in
        // again keeps its windows. The text below is set on every call, because such an item may
        // last have shown another position.
        if (!item->GetFirstChild()) item->InitFromXml(tpl);
        if (SWindow* t = item->FindChildByName(L"tile_text"))
            t->SetWindowText((L"工具 " + std::to_wstring(position + 1)).c_str());
    }
};

// A modal dialog that lets a callback drive it from inside its own message loop: OnInitDialog
// posts a private message, and OnDrive runs the callback when the loop delivers it.
class ChildDialog : public SHostDialog {
public:
    ChildDialog(std::function<void(SHostDialog&)> drive)
        : SHostDialog(L"LAYOUT:sample_child"), m_drive(std::move(drive))
    {
    }

protected:
    BOOL OnInitDialog(HWND, LPARAM)
    {
        // After the dialog's loop has started.
        if (m_drive) PostMessage(WM_APP + 7);
        return TRUE;
    }
    LRESULT OnDrive(UINT, WPARAM, LPARAM)
    {
        // No check for an empty function is needed here, since OnInitDialog posts the message only
        // when there is one.
        m_drive(*this);
        return 0;
    }
    // Entries are tried in order, so the two handlers here see their messages before SHostDialog
    // does.
    BEGIN_MSG_MAP_EX(ChildDialog)
    MSG_WM_INITDIALOG(OnInitDialog)
    MESSAGE_HANDLER_EX(WM_APP + 7, OnDrive)
    CHAIN_MSG_MAP(SHostDialog)
    END_MSG_MAP()

private:
    std::function<void(SHostDialog&)> m_drive;
};

}  // namespace

// Lays the cells out as one strip, with the column deciding the colour: for w = 10 and three
// colours, x = 25 gives 25 / 10 = 2, the third colour.
std::vector<BYTE> CellsBmp(int w, int h, const std::vector<uint32_t>& colours)
{
    const int total = w * int(colours.size());
    // BMP rows are padded to a multiple of four bytes: 30 pixels take 90 bytes, and (90 + 3) & ~3
    // gives 92.
    const int stride = (total * 3 + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. The vector starts zeroed, so
    // header fields not written below stay 0, among them the compression field, where 0 means
    // uncompressed.
    std::vector<BYTE> file(54 + size_t(stride) * h);
    file[0] = 'B', file[1] = 'M';
    Put32(file, 2, DWORD(file.size()));
    Put32(file, 10, 54);
    Put32(file, 14, 40);
    Put32(file, 18, DWORD(total));
    Put32(file, 22, DWORD(h));
    file[26] = 1, file[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < total; ++x) {
            const uint32_t c = colours[size_t(x / w)];
            // A positive height means the rows are stored bottom-up, so the top row, y = 0, goes
            // to the last stride of the file.
            BYTE* p = &file[54 + size_t(h - 1 - y) * stride + size_t(x) * 3];
            // Pixels are stored blue, green, red: 0xE74C3C becomes 3C, 4C, E7.
            p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
        }
    }
    return file;
}

// Writes a 6-byte directory header, one 16-byte entry, then the image: a 40-byte info header, the
// 32-bit pixels and the 1-bit mask. For 16 x 16 the image takes 40 + 1024 + 64 = 1128 bytes and
// the file 1150.
std::vector<BYTE> SolidIco(int w, int h, uint32_t rgb)
{
    // Mask rows hold one bit a pixel, padded to 32 bits: a width of 16 takes 4 bytes, one of 33
    // takes 8.
    const size_t maskStride = size_t(((w + 31) / 32) * 4);
    const size_t image = 40 + size_t(w) * h * 4 + maskStride * h;
    std::vector<BYTE> f(6 + 16 + image);
    Put16(f, 2, 1);  // an icon file
    Put16(f, 4, 1);  // with one image
    // The size fields are single bytes; 256 is cut to 0, which is how the format writes 256.
    f[6] = BYTE(w), f[7] = BYTE(h);
    Put16(f, 10, 1);
    Put16(f, 12, 32);
    Put32(f, 14, DWORD(image));
    // The image starts right after the directory, at 6 + 16.
    Put32(f, 18, 22);
    const size_t b = 22;
    Put32(f, b, 40);
    Put32(f, b + 4, DWORD(w));
    Put32(f, b + 8, DWORD(h * 2));  // colour and mask stacked
    Put16(f, b + 12, 1);
    Put16(f, b + 14, 32);
    // The top byte is alpha, set to 255. Row order does not matter, as all the pixels are equal.
    for (int i = 0; i < w * h; ++i) Put32(f, b + 40 + size_t(i) * 4, 0xFF000000u | rgb);
    return f;  // the AND mask stays 0: every pixel shows
}

HICON SolidIcon(int w, int h, uint32_t rgb)
{
    BITMAPV5HEADER bi{};
    bi.bV5Size = sizeof(bi);
    bi.bV5Width = w;
    // A negative height asks for a top-down bitmap.
    bi.bV5Height = -h;
    bi.bV5Planes = 1;
    bi.bV5BitCount = 32;
    bi.bV5Compression = BI_RGB;
    void* bits = nullptr;
    // The screen DC is needed only for the creation call, so the lambda releases it on return.
    // `bits` points into the bitmap's own memory and is valid only while `colour` lives.
    const base::UniqueBitmap colour = [&] {
        const base::WindowDc screen(nullptr);
        return base::UniqueBitmap(
            ::CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0));
    }();
    // Must come before the fill, because `bits` is not usable when the creation failed.
    if (!colour) return nullptr;
    for (int i = 0; i < w * h; ++i) static_cast<DWORD*>(bits)[i] = 0xFF000000u | rgb;
    const base::UniqueBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
    // The icon keeps copies of both bitmaps.
    ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
    return ::CreateIconIndirect(&info);
}

// Only fills `mem`; registering it with `ctx` is left to the caller.
void InstallSampleResources(SUiContext& ctx, SResProviderMem* mem)
{
    mem->AddText(L"LAYOUT", L"sample", kSampleLayout);
    mem->AddText(L"LAYOUT", L"sample_child", kChildLayout);
    auto cells = CellsBmp(10, 10, {kCellRgb[0], kCellRgb[1], kCellRgb[2]});
    mem->Add(L"IMG", L"cells", cells.data(), cells.size());
    // The check box's 16 x 16 pictures: grey unticked, green ticked (normal,
    // hover, pushed, disabled of each).
    auto chk = CellsBmp(16, 16, {0xEEEEEE, 0xE0E0E0, 0xD0D0D0, 0xBDBDBD, 0x27AE60, 0x2ECC71, 0x1E8449, 0xA5D6A7});
    mem->Add(L"IMG", L"chk", chk.data(), chk.size());
    // Three 4 x 4 frames of 20 ms each, in the colours of the cells.
    std::vector<kittest::GifFrame> frames(3);
    for (int k = 0; k < 3; ++k) {
        // Each frame is 4 x 4 = 16 pixels, all of palette entry k.
        frames[size_t(k)].indices.assign(16, uint8_t(k));
        frames[size_t(k)].delayCs = 2;
    }
    std::vector<kittest::Rgba> palette;
    for (uint32_t c : kCellRgb) palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
    // A fourth entry that no frame uses; it brings the palette to four colours, and GIF colour
    // tables have power-of-two sizes.
    palette.push_back({255, 255, 255, 255});
    auto gif = kittest::EncodeGif(4, 4, palette, frames);
    mem->Add(L"IMG", L"anim", gif.data(), gif.size());
    auto ico = SolidIco(16, 16, 0x27AE60);
    mem->Add(L"ICON", L"logo", ico.data(), ico.size());
    SXmlDoc skins;
    if (skins.LoadText(kSkins)) ctx.LoadSkins(skins.FirstChild());
    FontDesc f;
    f.face = L"Microsoft YaHei";
    f.size = SLayoutSize(14, LayoutUnit::px);
    ctx.SetDefaultFont(f);
}

// The flag is only stored here, because a timer needs the window, which exists by the time of
// OnInitDialog.
SampleDialog::SampleDialog(bool animate) : SHostDialog(L"LAYOUT:sample"), m_animate(animate)
{
}

POINT SampleDialog::CenterOf(LPCWSTR name) const
{
    SWindow* w = FindChildByName(name);
    // A missing control gives -1,-1, which lies outside the window, so callers can tell it from a
    // real centre.
    if (!w) return POINT{-1, -1};
    const CPoint c = w->GetWindowRect().CenterPoint();
    return POINT{c.x, c.y};
}

// SendMessage returns only after the window has handled the message, so a caller can check the
// outcome straight away.
void SampleDialog::MoveTo(int x, int y)
{
    SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

// Moves first, so the dialog has seen the pointer at this place before the press. The release
// carries no MK_LBUTTON, as the button is no longer down by then.
void SampleDialog::Click(int x, int y)
{
    MoveTo(x, y);
    SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void SampleDialog::Key(UINT vk)
{
    SendMessage(WM_KEYDOWN, vk, 1);
    // Bits 30 and 31 mark a key that was down and is now released; the low bits are a repeat count
    // of 1.
    SendMessage(WM_KEYUP, vk, 0xC0000001);
}

BOOL SampleDialog::OnInitDialog(HWND, LPARAM)
{
    // A 20 x 20 bitmap set by code, purple like the third cell.
    if (auto* img = FindChildByName2<SImageWnd>(L"img_bmp")) {
        if (IRenderFactory* rf = SUiContext::Current()->GetRenderFactory()) {
            const uint32_t c = kCellRgb[2];
            std::vector<uint32_t> px(20 * 20, 0xFF000000u | c);
            SAutoRefPtr<IBitmap> bmp;
            if (SUCCEEDED(rf->CreateBitmapFromPixels(&bmp, 20, 20, px.data()))) img->SetImage(bmp, kFilterHigh);
        }
    }
    if (auto* tiles = FindChildByName2<STileView>(L"tv_tools")) {
        SAutoRefPtr<ILvAdapter> adapter;
        // Attach takes over the reference the new object starts with instead of adding a second
        // one.
        adapter.Attach(new ToolAdapter);
        tiles->SetAdapter(adapter);
    }
    if (m_animate) SetTimer(kProgressTimer, 15);
    // Tested once, so `steps` has to be filled before the dialog is created; steps added to an
    // empty list later would never start the timer.
    if (!steps.empty()) SetTimer(kStepTimer, 5);
    return TRUE;
}

void SampleDialog::OnTimer(UINT_PTR id)
{
    if (id == kProgressTimer) {
        auto* pg = FindChildByName2<SProgress>(L"pg_download");
        // Counted before the bar is looked at, so a tick counts even if the bar is missing.
        ++progressTicks;
        if (pg) pg->SetValue(pg->GetValue() + 25);
        // From the layout's value of 0 the bar goes through 25, 50 and 75 and the timer stops at
        // 100, on the fourth tick. A missing bar stops it as well.
        if (!pg || pg->GetValue() >= 100) KillTimer(kProgressTimer);
        return;
    }
    if (id == kStepTimer) {
        // m_next moves on only after a step returns true, so a step can wait for something by
        // returning false.
        if (m_next < steps.size() && steps[m_next](*this)) ++m_next;
        // Checked in the same tick, so no further tick follows the last step.
        if (m_next >= steps.size()) KillTimer(kStepTimer);
        return;
    }
    // Timers with other ids go on through the message map to SHostDialog.
    SetMsgHandled(FALSE);
}

BOOL SampleDialog::_HandleEvent(EventArgs* evt)
{
    // Logged before any handling, so `events` also holds the events consumed below, and an event's
    // entry comes before those its handling causes.
    events.push_back({evt->GetID(), evt->nameFrom.c_str()});
    if (evt->GetID() == EVT_STATECHANGED && evt->nameFrom == L"chk_protocol") {
        auto* e = static_cast<EventSwndStateChanged*>(evt);
        // State changes other than the tick are consumed too, but leave btn_ok alone.
        if (e->CheckChanged()) {
            if (SWindow* ok = FindChildByName(L"btn_ok")) ok->EnableWindow((e->dwNewState & WndState_Check) != 0, true);
        }
        return TRUE;
    }
    if (evt->GetID() == EVT_CMD && evt->nameFrom == L"btn_next") {
        // Wraps round: with the layout's two pages, 0 goes to 1 and 1 back to 0.
        if (auto* tab = FindChildByName2<STabCtrl>(L"tab_main"))
            tab->SetCurSel((tab->GetCurSel() + 1) % tab->GetPageCount());
        return TRUE;
    }
    if (evt->GetID() == EVT_CMD && evt->nameFrom == L"btn_modal") {
        // The dialog gets its own copy of driveChild. The callback must be set before the click,
        // since DoModal below does not return until the nested dialog has ended.
        ChildDialog child(driveChild);
        childResult = child.DoModal(m_hWnd);
        if (SWindow* status = FindChildByName(L"text_status"))
            status->SetWindowText((L"对话框返回 " + std::to_wstring(childResult)).c_str());
        return TRUE;
    }
    // Everything else, including the clicks on btn_ok and btn_close, gets the base class's
    // handling.
    return SHostDialog::_HandleEvent(evt);
}

}  // namespace kit_test
