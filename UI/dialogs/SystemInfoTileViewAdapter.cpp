/*
 * Feeds a tile view with the images of one catalogue family and keeps a single selection among
 * them. SetCategory copies the family from catalogue_ into shownGroup_ and notifies the view, and
 * GetView fills the tiles from that copy. The click handlers do not report a choice themselves:
 * they set selectedIndex_ and notify, and GetView calls the selection callback when it builds the
 * tile at that index. The index therefore has to be set before the view is notified. The catalogue
 * must be in place before SetCategory or SelectImage can find a family.
 */
#include "UI/dialogs/SystemInfoTileViewAdapter.h"

#include "BLL/ImageMatching.h"
#include "app/ByteSize.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/probes/SystemProbes.h"
#include "kit/controls/STileView.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"

#include <algorithm>
#include <exception>
#include <map>

namespace {

// The two looks of a tile's button. OnTileClick and OnTileCheck swap them at once, and GetView
// sets them again from selectedIndex_, so both paths must use the same pair.
constexpr wchar_t kDefaultClass[] = L"cls_btn_system_image_default";
constexpr wchar_t kSelectedClass[] = L"cls_btn_system_image_selected";
constexpr wchar_t kReasonGpt[] = L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统";
constexpr wchar_t kReasonSse42[] = L"检测到当前电脑缺少必要指令集，无法安装win11系统";
constexpr wchar_t kReasonCpu[] = L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统";
// Builds from Windows 11 24H2 on need SSE4.2.
constexpr int64_t kSse42Build = 26100;

// Only a is lowered, so b has to be written in lower case: "WIN7" matches "win7", but no value
// matches "Win7".
bool EqualsNoCase(const std::string& a, const char* b)
{
    return ToLowerNarrow(a) == b;
}

bool IsWin10Or11(const SystemImageGroup& group)
{
    return EqualsNoCase(group.system_val, "win10") || EqualsNoCase(group.system_val, "win11");
}

// An empty keyword is skipped because find would report it at position 0 and every image would
// match. The search is for a substring and respects letter case.
bool HoldsKeyword(const std::string& key, const std::vector<std::string>& keywords)
{
    for (const std::string& word : keywords)
        if (!word.empty() && key.find(word) != std::string::npos) return true;
    return false;
}

SOUI::SWindow* Find(SOUI::SWindow* parent, const wchar_t* name)
{
    return parent ? parent->FindChildByName(name) : nullptr;
}

// The flag is up for the length of SetCheck, so that OnCheckStateChanged ignores a state event
// raised by it. It ends as false whatever it was before, so this must not be called inside a
// longer stretch that relies on the flag.
void SetCheckQuietly(SOUI::SWindow* box, bool check, bool& building)
{
    if (!box) return;
    building = true;
    box->SetCheck(check);
    building = false;
}

// GetView stores the tile's position as user data on both the check box and the button, so either
// of them gives the index here. Null gives -1, which matches no tile.
int IndexOf(SOUI::SWindow* w)
{
    return w ? static_cast<int>(w->GetUserData()) : -1;
}

// The tile window that holds a control of the template (the tile view's
// direct child).
SOUI::SWindow* TileOf(SOUI::SWindow* w)
{
    while (w && w->GetParent() && !SOUI::sobj_cast<SOUI::STileView>(w->GetParent())) w = w->GetParent();
    return w;
}

}  // namespace

SystemInfoTileViewAdapter::SystemInfoTileViewAdapter(bool applyLocalRestrictions)
    : applyLocalRestrictions_(applyLocalRestrictions)
{
    facts_.systemDiskGpt = IsSystemDiskGpt();
    std::map<std::wstring, bool> features;
    GetCpuFeatureMap(features);
    // A feature map without an SSE4.2 entry counts as a processor that lacks it.
    const auto sse = features.find(L"SSE4.2");
    facts_.hasSse42 = sse != features.end() && sse->second;
    facts_.keywords = GetLocalSystemProfile().keywords;
}

SystemInfoTileViewAdapter::~SystemInfoTileViewAdapter() = default;

// Works on a copy of the family, so reordering it for display leaves catalogue_ as it was. A
// family that is found keeps the current selectedIndex_; SelectImage corrects it afterwards. The
// category is stored in the caller's letter case, and GetView builds the family icon's skin name
// from it.
void SystemInfoTileViewAdapter::SetCategory(const std::string& category)
{
    shownCategory_ = category;
    const auto group = std::find_if(catalogue_.begin(), catalogue_.end(), [&](const SystemImageGroup& g) {
        return ToLowerNarrow(g.system_val) == ToLowerNarrow(category);
    });
    if (group == catalogue_.end()) {
        shownGroup_ = SystemImageGroup{};
        selectedIndex_ = -1;
        NotifyDataSetChanged();
        return;
    }
    shownGroup_ = *group;
    // IsRecommendedFor tests the same conditions, so the images moved to the front here are the
    // ones that can carry the badge.
    if (!facts_.keywords.empty() && IsWin10Or11(shownGroup_)) OrderForDisplay(shownGroup_, facts_.keywords);
    NotifyDataSetChanged();
}

// The partition is stable: of images A, B, C, D with B and D matching, the result is B, D, A, C.
void SystemInfoTileViewAdapter::OrderForDisplay(SystemImageGroup& group, const std::vector<std::string>& keywords)
{
    std::stable_partition(group.data.begin(), group.data.end(), [&](const SystemImageMirror& image) {
        return HoldsKeyword(MakeImageMatchKey(group, image), keywords);
    });
}

bool SystemInfoTileViewAdapter::IsRecommendedFor(const SystemImageGroup& group, const SystemImageMirror& image,
                                                 const std::vector<std::string>& keywords)
{
    return !keywords.empty() && IsWin10Or11(group) && HoldsKeyword(MakeImageMatchKey(group, image), keywords);
}

// Looks for the image by one property only: mirror_val if the choice has it, else mirror_index if
// it is not negative, else the match key. A value that is not found does not fall back to the
// index; the first tile is selected instead.
void SystemInfoTileViewAdapter::SelectImage(const SelectedSystemImageInfo& choice)
{
    if (choice.system_val.empty()) return;
    SetCategory(ToLowerNarrow(choice.system_val));
    // Taken after SetCategory, so the positions found below are those of the reordered group that
    // GetView uses.
    const std::vector<SystemImageMirror>& images = shownGroup_.data;
    int found = -1;
    const std::string wantedVal = ToLowerNarrow(choice.mirror.mirror_val);
    if (!wantedVal.empty()) {
        for (size_t i = 0; i < images.size() && found < 0; ++i)
            if (ToLowerNarrow(images[i].mirror_val) == wantedVal) found = static_cast<int>(i);
    } else if (choice.mirror.mirror_index >= 0) {
        for (size_t i = 0; i < images.size() && found < 0; ++i)
            if (images[i].mirror_index == choice.mirror.mirror_index) found = static_cast<int>(i);
    } else if (const std::string key = MakeChoiceKey(choice); !key.empty()) {
        for (size_t i = 0; i < images.size() && found < 0; ++i)
            if (MakeImageMatchKey(shownGroup_, images[i]) == key) found = static_cast<int>(i);
    }
    // SetCategory has already notified the view with the old index, so a second notification
    // follows once the new one is known. A group without images leaves the index alone.
    if (found >= 0)
        selectedIndex_ = found;
    else if (!images.empty())
        selectedIndex_ = 0;
    NotifyDataSetChanged();
}

int SystemInfoTileViewAdapter::GetCount()
{
    return static_cast<int>(shownGroup_.data.size());
}

// The rules are tried in order and the first that holds returns, so a win7 image on a GPT disk is
// refused without the processor being asked.
std::wstring SystemInfoTileViewAdapter::NotSupportedReason(const SystemImageGroup& group,
                                                           const SystemImageMirror& image, const LocalFacts& facts,
                                                           const std::function<bool()>& processorSuitsWin7)
{
    const bool win7 = EqualsNoCase(group.system_val, "win7");
    if (facts.systemDiskGpt && (EqualsNoCase(image.arch, "x86") || win7)) return kReasonGpt;
    // The bound is inclusive: without SSE4.2 a version of 26100 is refused and 26099 is not.
    if (image.mirror_version >= kSse42Build && !facts.hasSse42) return kReasonSse42;
    // An empty function skips the rule.
    if (win7 && processorSuitsWin7) {
        try {
            if (!processorSuitsWin7()) return kReasonCpu;
        } catch (const std::exception& e) {
            // A processor name that cannot be read or judged keeps the tile.
            OV_LOG_WARN("处理器型号无法判断: {}", e.what());
        } catch (...) {
            OV_LOG_WARN(L"处理器型号无法判断");
        }
    }
    return {};
}

namespace {

// The editions an image's value can name, each with its icon.
const struct {
    // The underscores on both sides keep the editions apart: "_pro_" is not found in
    // "win10_professional_x64", and a value that merely ends in "_pro" names no edition.
    const char* part;
    const wchar_t* skin;
} kEditions[] = {
    {"_pro_", L"skin_icon_system_professional"},      {"_professional_", L"skin_icon_system_professional"},
    {"_enterprise_", L"skin_icon_system_enterprise"}, {"_home_", L"skin_icon_system_home"},
    {"_education_", L"skin_icon_system_education"},   {"_ultimate_", L"skin_icon_system_ultimate"},
};

}  // namespace

// The first entry of kEditions found in the value wins. Only the value is lowered; the category
// goes into the skin name as it was passed.
std::wstring SystemInfoTileViewAdapter::IconSkinOf(const std::string& mirrorVal, const std::string& category)
{
    const std::string name = ToLowerNarrow(mirrorVal);
    if (!name.empty())
        for (const auto& edition : kEditions)
            if (name.find(edition.part) != std::string::npos) return edition.skin;
    return L"skin_icon_system_image_" + Utf8ToWide(category);
}

std::wstring SystemInfoTileViewAdapter::IconSkinInLook(const std::wstring& skin, bool supported)
{
    return supported ? skin : skin + L"_disable";
}

std::vector<std::wstring> SystemInfoTileViewAdapter::IconSkinsOf(const std::vector<std::string>& categories)
{
    std::vector<std::wstring> skins;
    // Keeps the list free of repeats: the six entries of kEditions name five skins, which gives
    // ten looks, and one further category adds two.
    auto add = [&](const std::wstring& skin) {
        for (bool supported : {true, false}) {
            const std::wstring look = IconSkinInLook(skin, supported);
            if (std::find(skins.begin(), skins.end(), look) == skins.end()) skins.push_back(look);
        }
    };
    for (const auto& edition : kEditions) add(edition.skin);
    for (const std::string& category : categories) add(IconSkinOf("", category));
    return skins;
}

// Overrides the supported look that GetView sets first, so it must run after that reset. Disabling
// the button also matters to OnCheckStateChanged, which restores a mark only on an enabled one.
void SystemInfoTileViewAdapter::MarkTileNotSupported(SOUI::SWindow* tile, const std::wstring& reason)
{
    if (SOUI::SWindow* button = Find(tile, L"btn_system_image")) button->EnableWindow(false, true);
    if (SOUI::SWindow* box = Find(tile, L"chk_system_image")) box->SetVisible(false, true);
    if (SOUI::SWindow* mark = Find(tile, L"wnd_not_supported")) mark->SetVisible(true, true);
    if (SOUI::SWindow* text = Find(tile, L"text_reason")) text->SetWindowText(reason.c_str());
}

// An item may arrive with the content of another position. The template is therefore loaded only
// into an item without children, and the visibility, check mark and class that an earlier image
// may have left are set anew before the restrictions are applied.
void SystemInfoTileViewAdapter::GetView(int position, SOUI::SWindow* item, SOUI::SXmlNode xmlTemplate)
{
    if (!item) return;
    if (!item->GetFirstChild()) item->InitFromXml(xmlTemplate);
    if (position < 0 || position >= GetCount()) return;
    const SystemImageMirror& image = shownGroup_.data[static_cast<size_t>(position)];
    const bool recommended = IsRecommendedFor(shownGroup_, image, facts_.keywords);

    SOUI::SWindow* box = Find(item, L"chk_system_image");
    SOUI::SWindow* button = Find(item, L"btn_system_image");
    SOUI::SWindow* icon = Find(item, L"icon_system_image");
    // The event handlers get only the window that raised the event; this number leads them back to
    // the image.
    if (box) box->SetUserData(static_cast<ULONG_PTR>(position));
    if (button) button->SetUserData(static_cast<ULONG_PTR>(position));
    if (SOUI::SWindow* reason = Find(item, L"wnd_not_supported_reason")) reason->SetVisible(false, true);
    if (box) box->SetVisible(true, true);
    if (SOUI::SWindow* mark = Find(item, L"wnd_not_supported")) mark->SetVisible(false, true);
    SetCheckQuietly(box, false, building_);
    if (button) {
        button->EnableWindow(true, true);
        button->SetAttribute(L"class", kDefaultClass);
    }

    std::wstring skin = IconSkinOf(image.mirror_val, shownCategory_);
    bool supported = true;
    if (applyLocalRestrictions_) {
        // The processor is read only when NotSupportedReason gets as far as rule 3. An empty name
        // counts as suited, so a processor that could not be named does not block the tile.
        const std::wstring reason = NotSupportedReason(shownGroup_, image, facts_, [] {
            const std::string name = NormalizeCpuName();
            return name.empty() || GetCpuGeneration(name);
        });
        if (!reason.empty()) {
            MarkTileNotSupported(item, reason);
            supported = false;
        }
    }
    // A tile that cannot be installed shows no badge even when a keyword matches.
    if (SOUI::SWindow* badge = Find(item, L"icon_system_image_recommended"))
        badge->SetAttribute(L"visible", recommended && supported ? L"1" : L"0");

    if (box) {
        box->SubscribeEvent(SOUI::EVT_LBUTTONDOWN, SOUI::Subscriber(&SystemInfoTileViewAdapter::OnTileCheck, this));
        box->SubscribeEvent(SOUI::EVT_STATECHANGED,
                            SOUI::Subscriber(&SystemInfoTileViewAdapter::OnCheckStateChanged, this));
    }
    if (button) {
        button->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SystemInfoTileViewAdapter::OnTileClick, this));
        button->SubscribeEvent(SOUI::EVT_MOUSE_HOVER, SOUI::Subscriber(&SystemInfoTileViewAdapter::OnTileHover, this));
    }

    // The choice is reported each time the selected, supported tile is built, so the callback must
    // accept the same image repeatedly. With three tiles, an unsupported selection at 0 moves to
    // 1, and one at 2 becomes -1.
    if (position == selectedIndex_) {
        if (!supported) {
            // The selection moves on to the next tile, which takes it when
            // its view is built; past the last tile nothing is selected.
            selectedIndex_ = position + 1 < GetCount() ? position + 1 : -1;
        } else {
            SetCheckQuietly(box, true, building_);
            if (button) button->SetAttribute(L"class", kSelectedClass);
            // Remembered so that the next click can take the selected look off this button.
            selectedButton_ = button;
            if (selectionCallback_)
                selectionCallback_({shownGroup_.system_val, shownGroup_.system_name, shownGroup_.logo_url, image});
        }
    }

    if (icon) icon->SetAttribute(L"skin", IconSkinInLook(skin, supported).c_str());
    if (SOUI::SWindow* name = Find(item, L"text_display_name"))
        name->SetWindowText(Utf8ToWide(image.mirror_name).c_str());
    // A negative size is shown as zero; cast directly, -1 would become 18446744073709551615 bytes.
    if (SOUI::SWindow* size = Find(item, L"text_system_image_size"))
        size->SetWindowText(SizeWithUnit::ToText(ChooseSizeUnit(SizeInBytes(
                                                     static_cast<uint64_t>(std::max<int64_t>(0, image.mirror_size)))))
                                .c_str());
    if (SOUI::SWindow* time = Find(item, L"text_system_image_update_time"))
        time->SetWindowText(Utf8ToWide(image.update_time).c_str());
    if (SOUI::SWindow* tip = Find(item, L"wnd_tip_reason")) {
        tip->SubscribeEvent(SOUI::EVT_MOUSE_HOVER, SOUI::Subscriber(&SystemInfoTileViewAdapter::OnReasonHover, this));
        tip->SubscribeEvent(SOUI::EVT_MOUSE_LEAVE, SOUI::Subscriber(&SystemInfoTileViewAdapter::OnReasonLeave, this));
    }
}

// Changes both tiles' looks at once, then has the view rebuilt so that GetView reports the new
// choice. A second click on the selected tile skips the clearing step.
bool SystemInfoTileViewAdapter::OnTileClick(SOUI::EventArgs* evt)
{
    auto* clicked = dynamic_cast<SOUI::SWindow*>(evt->sender);
    if (!clicked) return false;
    selectedIndex_ = IndexOf(clicked);
    if (selectedButton_ && selectedButton_ != clicked) {
        selectedButton_->SetAttribute(L"class", kDefaultClass);
        SetCheckQuietly(Find(selectedButton_, L"chk_system_image"), false, building_);
    }
    selectedButton_ = clicked;
    clicked->SetAttribute(L"class", kSelectedClass);
    SetCheckQuietly(Find(clicked, L"chk_system_image"), true, building_);
    NotifyDataSetChanged();
    return false;
}

// Bound to the mouse press on the check box, whose parent is taken to be the tile's button. A
// press on a box that is already checked keeps the index. The pressed box is not checked here;
// GetView does that for the tile at selectedIndex_.
bool SystemInfoTileViewAdapter::OnTileCheck(SOUI::EventArgs* evt)
{
    auto* box = dynamic_cast<SOUI::SWindow*>(evt->sender);
    SOUI::SWindow* button = box ? box->GetParent() : nullptr;
    if (!box || !button) return false;
    if (!box->IsChecked() && selectedButton_) {
        SetCheckQuietly(Find(selectedButton_, L"chk_system_image"), false, building_);
        selectedButton_->SetAttribute(L"class", kDefaultClass);
        selectedIndex_ = IndexOf(box);
        // Set after the old button was reset, so that a button that is both old and new ends in
        // the selected class.
        button->SetAttribute(L"class", kSelectedClass);
    }
    selectedButton_ = button;
    NotifyDataSetChanged();
    return false;
}

// The cast to EventSwndStateChanged relies on this method being subscribed to EVT_STATECHANGED
// alone.
bool SystemInfoTileViewAdapter::OnCheckStateChanged(SOUI::EventArgs* evt)
{
    if (building_) return false;
    auto* change = static_cast<SOUI::EventSwndStateChanged*>(evt);
    auto* box = dynamic_cast<SOUI::SWindow*>(evt->sender);
    if (!box || !change->CheckChanged()) return false;
    SOUI::SWindow* button = box->GetParent();
    // The selected tile's mark cannot be cleared by the user.
    if (IndexOf(box) == selectedIndex_ && !box->IsChecked() && button && !button->IsDisabled())
        SetCheckQuietly(box, true, building_);
    return false;
}

bool SystemInfoTileViewAdapter::OnTileHover(SOUI::EventArgs* evt)
{
    // The focus lets the mouse wheel scroll the view under the tile.
    for (auto* w = dynamic_cast<SOUI::SWindow*>(evt->sender); w; w = w->GetParent())
        if (auto* view = SOUI::sobj_cast<SOUI::STileView>(w)) {
            view->SetFocus();
            break;
        }
    return false;
}

// The tip and the reason window belong to the same tile and their names repeat in each tile, so
// the search starts at the tile and not at the view.
bool SystemInfoTileViewAdapter::OnReasonHover(SOUI::EventArgs* evt)
{
    if (SOUI::SWindow* reason = Find(TileOf(dynamic_cast<SOUI::SWindow*>(evt->sender)), L"wnd_not_supported_reason"))
        reason->SetVisible(true, true);
    return false;
}

bool SystemInfoTileViewAdapter::OnReasonLeave(SOUI::EventArgs* evt)
{
    if (SOUI::SWindow* reason = Find(TileOf(dynamic_cast<SOUI::SWindow*>(evt->sender)), L"wnd_not_supported_reason"))
        reason->SetVisible(false, true);
    return false;
}
