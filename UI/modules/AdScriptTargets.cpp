/*
 * Keeps a list of handler and target pairs for each script name and gives the web engine one
 * common callback, with the name's slot as its parameter. A page call goes to the newest pair in
 * that slot. One mutex guards the lists.
 */
#include "UI/modules/AdScriptTargets.h"

#include "uikit/WkeEngine.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
    AdScriptHandler handler;
    void* target;
};

// Per name: the registrations, oldest first. The slot's address is the
// binding's parameter and never moves (std::map nodes stay put).
struct Slot {
    std::string name;
    std::vector<Entry> entries;
};

std::mutex g_lock;
// Callers hold g_lock while they use the map.
std::map<std::string, Slot>& Slots()
{
    static std::map<std::string, Slot> slots;
    return slots;
}

jsValue Dispatch(jsExecState es, void* param)
{
    // The pair is copied under the lock and called after its release, so a handler may register or
    // unregister without deadlocking on g_lock.
    Entry entry{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto* slot = static_cast<Slot*>(param);
        if (!slot->entries.empty()) entry = slot->entries.back();
    }
    if (entry.handler) return entry.handler(es, entry.target);
    return jsUndefined ? jsUndefined() : 0;
}

}  // namespace

void RegisterAdScript(const char* name, AdScriptHandler handler, void* target)
{
    Slot* slot = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        slot = &Slots()[name];
        slot->name = name;
        slot->entries.push_back({handler, target});
    }
    if (wkeJsBindFunction) wkeJsBindFunction(name, Dispatch, slot, 1);
}

void UnregisterAdScripts(void* target)
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto& [name, slot] : Slots()) {
        auto& entries = slot.entries;
        // With targets A, B, A, removing A leaves B. An emptied slot stays in the map, because the
        // engine still holds its address.
        for (auto it = entries.begin(); it != entries.end();) it = it->target == target ? entries.erase(it) : it + 1;
    }
}

void* CurrentAdScriptTarget(const char* name)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Slots().find(name);
    return it == Slots().end() || it->second.entries.empty() ? nullptr : it->second.entries.back().target;
}
