// The tiles of the image chooser ("tv_system_image"): the images of one
// family of the catalogue, each with its edition icon, name, size and update
// time, a "recommended" badge, and a single selection that it reports to the
// chooser. With this computer's restrictions (the online page asks for them,
// the USB page does not) a tile whose image this computer cannot install is
// marked not supported, with the reason, and cannot be selected:
//
//   1  the system disk is GPT, and the image is x86 or of the win7 family
//   2  the image's build is 26100 or later and the processor lacks SSE4.2
//   3  a win7 image on a processor newer than Intel's 6th generation
//
// The first rule that holds gives the reason. The facts (disk, processor,
// the running system's keywords) are read once, when the adapter is made.
//
// Threads: UI thread only.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "kit/controls/SAdapterBase.h"

#include <functional>
#include <string>
#include <vector>

namespace SOUI {
class SWindow;
struct EventArgs;
}  // namespace SOUI

class SystemInfoTileViewAdapter : public SOUI::SAdapterBase {
public:
    using SelectionCallback = std::function<void(const SelectedSystemImageInfo&)>;

    // What the rules judge, read from this computer by the constructor.
    struct LocalFacts {
        bool systemDiskGpt = false;
        bool hasSse42 = false;
        std::vector<std::string> keywords;  // of the running system's profile
    };

    explicit SystemInfoTileViewAdapter(bool applyLocalRestrictions);
    ~SystemInfoTileViewAdapter() override;

    void SetSelectionCallback(SelectionCallback callback) { selectionCallback_ = std::move(callback); }
    // The chooser's copy of the catalogue; the caller notifies the observers.
    void SetCatalogue(std::vector<SystemImageGroup> catalogue) { catalogue_ = std::move(catalogue); }
    void SetSelectedIndex(int index) { selectedIndex_ = index; }
    int SelectedIndex() const { return selectedIndex_; }
    const SystemImageGroup& ShownGroup() const { return shownGroup_; }
    const std::string& ShownCategory() const { return shownCategory_; }
    const LocalFacts& Facts() const { return facts_; }

    // Shows the first family whose value equals `category` (letter case
    // ignored); none found: no tile and no selection.
    void SetCategory(const std::string& category);
    // Shows the family of a choice and selects its image; a choice without a
    // family value changes nothing.
    void SelectImage(const SelectedSystemImageInfo& choice);

    int GetCount() override;
    void GetView(int position, SOUI::SWindow* item, SOUI::SXmlNode xmlTemplate) override;

    bool OnTileClick(SOUI::EventArgs* evt);
    bool OnTileCheck(SOUI::EventArgs* evt);
    bool OnCheckStateChanged(SOUI::EventArgs* evt);
    bool OnTileHover(SOUI::EventArgs* evt);
    bool OnReasonHover(SOUI::EventArgs* evt);
    bool OnReasonLeave(SOUI::EventArgs* evt);

    // The reason a tile cannot be installed here; empty: supported.
    // `processorSuitsWin7` is asked only for rule 3 and may throw, which
    // leaves the tile supported.
    static std::wstring NotSupportedReason(const SystemImageGroup& group, const SystemImageMirror& image,
                                           const LocalFacts& facts, const std::function<bool()>& processorSuitsWin7);
    // The edition icon's skin ("skin_icon_system_professional" ...), or the
    // family's ("skin_icon_system_image_win10") when the name names none.
    static std::wstring IconSkinOf(const std::string& mirrorVal, const std::string& category);
    // The icon's skin in the tile's look: "_disable" added for a tile that
    // this computer cannot install.
    static std::wstring IconSkinInLook(const std::wstring& skin, bool supported);
    // Every skin a tile of these categories can give its icon: each
    // edition's and each category's, in both looks.
    static std::vector<std::wstring> IconSkinsOf(const std::vector<std::string>& categories);
    // Win10 and win11 images whose match key holds a local keyword first,
    // each part in catalogue order.
    static void OrderForDisplay(SystemImageGroup& group, const std::vector<std::string>& keywords);
    static bool IsRecommendedFor(const SystemImageGroup& group, const SystemImageMirror& image,
                                 const std::vector<std::string>& keywords);

private:
    void MarkTileNotSupported(SOUI::SWindow* tile, const std::wstring& reason);

    std::vector<SystemImageGroup> catalogue_;
    SystemImageGroup shownGroup_;
    std::string shownCategory_;
    int selectedIndex_ = 0;
    SOUI::SWindow* selectedButton_ = nullptr;
    const bool applyLocalRestrictions_;
    SelectionCallback selectionCallback_;
    LocalFacts facts_;
    // Set while GetView itself changes a check box, whose state events are
    // then not the user's.
    bool building_ = false;
};
