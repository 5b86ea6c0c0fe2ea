/*
 * Maps event ids to ordered subscriber lists and runs a list when its event fires; subscribing
 * creates a missing entry, while unsubscribing, counting and firing never do.
 */
#include "kit/core/SEventSet.h"

#include "kit/core/SObject.h"

namespace SOUI {

EventArgs::EventArgs(SObject* s) : sender(s)
{
}

void SEventSet::AddEvent(int id, LPCWSTR name)
{
    // Adding an id again keeps its subscribers, and a null name keeps the earlier name.
    Event& e = m_events[id];
    if (name) e.name = name;
}

void SEventSet::RemoveEvent(int id)
{
    m_events.erase(id);
}

bool SEventSet::SubscribeEvent(int id, const Subscriber& s)
{
    Event& e = m_events[id];
    for (const auto& existing : e.subscribers)
        if (existing.SameAs(s)) return false;
    e.subscribers.push_back(s);
    return true;
}

bool SEventSet::UnsubscribeEvent(int id, const Subscriber& s)
{
    auto it = m_events.find(id);
    if (it == m_events.end()) return false;
    auto& subs = it->second.subscribers;
    for (auto sit = subs.begin(); sit != subs.end(); ++sit)
        if (sit->SameAs(s)) {
            subs.erase(sit);
            return true;
        }
    return false;
}

size_t SEventSet::SubscriberCount(int id) const
{
    auto it = m_events.find(id);
    return it == m_events.end() ? 0 : it->second.subscribers.size();
}

void SEventSet::FireEvent(EventArgs* evt)
{
    if (IsMuted()) return;
    auto it = m_events.find(evt->GetID());
    if (it == m_events.end()) return;
    // A copy: a handler may subscribe, unsubscribe or remove the event.
    std::vector<Subscriber> subs = it->second.subscribers;
    // The whole copy runs: neither a true result nor a cleared bubbleUp ends the loop early.
    for (const auto& s : subs)
        if (s(evt)) ++evt->handled;
}

}  // namespace SOUI
