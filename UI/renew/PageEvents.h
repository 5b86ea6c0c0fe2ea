// What every page and step handler of the two reinstall workflows does with
// the events the main window offers it: it looks only at events whose sender
// is its own page or lies inside it, takes clicks by the sender's name, and
// stops a taken event from bubbling on. A workflow moves by selecting pages
// of its work tab; each step starts when the work tab's new page is its own,
// and selects its page of the workflow's status strip.
#pragma once

namespace SOUI {
class SHostWnd;
class SWindow;
struct EventArgs;
}  // namespace SOUI

// True when `page` is bound and the event's sender is `page` or a window
// inside it.
bool IsEventFromPage(const SOUI::SWindow* page, const SOUI::EventArgs* evt);
// A click (command event) from inside `page`.
bool IsClickFromPage(const SOUI::SWindow* page, const SOUI::EventArgs* evt);
// Marks the event taken: handled, and no further bubbling.
bool TakeEvent(SOUI::EventArgs* evt);
// The new page of a tab-selection event; -1 for any other event.
int NewTabPage(const SOUI::EventArgs* evt);
// Selects `page` of the status strip called `tabName` under the host.
void SelectStatusPage(SOUI::SHostWnd* host, const wchar_t* tabName, int page);
