// What every page and step handler of the two reinstall workflows does with
// the events the main window offers it: it looks only at events whose sender
// is its own page or lies inside it, takes clicks by the sender's name, and
// stops a taken event from bubbling on.
#pragma once

namespace SOUI {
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
