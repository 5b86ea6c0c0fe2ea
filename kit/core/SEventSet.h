// The events a window offers and their subscribers.
//
// Subscribers run in subscription order. A member-function subscriber that
// is already there (same function, same object) is not added again, because
// adapters subscribe the same handlers every time they rebuild a tile;
// std::function subscribers cannot be compared and are always added.
#pragma once

#include "kit/core/SEvents.h"

#include <cstring>
#include <functional>
#include <map>
#include <typeinfo>
#include <vector>

namespace SOUI {

class Subscriber {
public:
    using Fn = std::function<bool(EventArgs*)>;

    template <class C>
    Subscriber(bool (C::*pmf)(EventArgs*), C* obj) : m_fn([pmf, obj](EventArgs* e) { return (obj->*pmf)(e); })
    {
        static_assert(sizeof(pmf) <= sizeof(m_key), "member pointer too large");
        std::memcpy(m_key, &pmf, sizeof(pmf));
        m_keySize = sizeof(pmf);
        m_obj = obj;
        m_type = &typeid(C);
    }
    Subscriber(bool (*fn)(EventArgs*)) : m_fn(fn)
    {
        std::memcpy(m_key, &fn, sizeof(fn));
        m_keySize = sizeof(fn);
        m_type = &typeid(void);
    }
    Subscriber(Fn fn) : m_fn(std::move(fn)) {}

    bool operator()(EventArgs* e) const { return m_fn(e); }
    // Comparable subscribers only: member functions and plain functions.
    bool SameAs(const Subscriber& o) const
    {
        return m_type && o.m_type && *m_type == *o.m_type && m_obj == o.m_obj && m_keySize == o.m_keySize &&
            std::memcmp(m_key, o.m_key, m_keySize) == 0;
    }

private:
    Fn m_fn;
    unsigned char m_key[16] = {};
    size_t m_keySize = 0;
    const void* m_obj = nullptr;
    const std::type_info* m_type = nullptr;
};

class SEventSet {
public:
    // Offers an event; subscribing to an event that was not added adds it.
    void AddEvent(int id, LPCWSTR name = nullptr);
    void RemoveEvent(int id);
    bool IsEventAdded(int id) const { return m_events.count(id) != 0; }
    // False when an identical subscriber is there already.
    bool SubscribeEvent(int id, const Subscriber& s);
    bool UnsubscribeEvent(int id, const Subscriber& s);
    size_t SubscriberCount(int id) const;

    // Muting the set silences every event until unmuted (calls nest).
    void SetMutedState(bool mute) { m_muteCount += mute ? 1 : (m_muteCount > 0 ? -1 : 0); }
    bool IsMuted() const { return m_muteCount > 0; }

    // Calls the subscribers in order; each that returns true counts in
    // evt->handled. Subscribers added during the call do not run for it.
    void FireEvent(EventArgs* evt);

private:
    struct Event {
        SStringW name;
        std::vector<Subscriber> subscribers;
    };
    std::map<int, Event> m_events;
    int m_muteCount = 0;
};

}  // namespace SOUI
