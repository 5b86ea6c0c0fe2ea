// The boot-key table of the USB page: which key opens the boot menu on
// computers of the common makers, in three groups (assembled computers by
// mainboard, notebooks, brand desktops), one tab page each. The page last
// chosen is kept in the account module's local setting "RunListKeyIndex",
// so a new dialog opens on it ("品牌电脑" the first time).
#pragma once

#include <string>
#include <vector>

#include "uikit/dialog/SDlgBase.h"

struct BootKeyRow {
    std::wstring name;  // maker and kind of computer
    std::wstring key;   // the key as shown
};

namespace SOUI {

class STabCtrl;

class SDlgRunListKey : public SDlgBase {
public:
    static constexpr wchar_t kSettingName[] = L"RunListKeyIndex";
    static constexpr int kFirstTabId = 10;  // "btn_computer_diy"; 11 and 12 follow
    static constexpr int kPageCount = 3;

    SDlgRunListKey();

    // The page a stored setting opens: empty reads as "2"; leading digits
    // count, none gives 0; anything outside 0 to 2 selects page 2.
    static int PageFromSetting(const std::wstring& text);
    // The rows of the three groups, in display order.
    static std::vector<BootKeyRow> BoardRows();
    static std::vector<BootKeyRow> NotebookRows();
    static std::vector<BootKeyRow> BrandRows();
    // The XML of one table row (skin, name and key).
    static std::wstring RowXml(const wchar_t* skin, const std::wstring& name, const std::wstring& key);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL _HandleEvent(EventArgs* evt) override;

private:
    void OnInit();
    void SelectPage(int page);
    // Fills prefix + "_1" to "_3" line by line; nothing when one is missing.
    void FillPage(const wchar_t* prefix, const std::vector<BootKeyRow>& rows);

    std::vector<BootKeyRow> boardRows_;
    std::vector<BootKeyRow> notebookRows_;
    std::vector<BootKeyRow> brandRows_;
    STabCtrl* tabs_ = nullptr;
    std::vector<SWindow*> tabButtons_;
};

}  // namespace SOUI
