/*
 * Keeps the process-wide list of script addresses that senders have registered, guarded by g_lock,
 * and checks the shape of an incoming record before its code is read.
 */
#include "UI/main/CopyDataRecord.h"

#include <mutex>
#include <set>

namespace {

std::mutex g_lock;
// A multiset, since two sends may register the same address at once.
std::multiset<const wchar_t*>& Addresses()
{
    static std::multiset<const wchar_t*> addresses;
    return addresses;
}

}  // namespace

ScopedScriptAddress::ScopedScriptAddress(const wchar_t* script) : script_(script)
{
    std::lock_guard<std::mutex> guard(g_lock);
    Addresses().insert(script_);
}

ScopedScriptAddress::~ScopedScriptAddress()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Erasing by iterator removes one entry, so another sender's registration stays.
    auto it = Addresses().find(script_);
    if (it != Addresses().end()) Addresses().erase(it);
}

bool IsRegisteredScriptAddress(const wchar_t* script)
{
    if (!script) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    return Addresses().count(script) > 0;
}

const CopyDataRecord* CopyDataRecordOf(LPARAM lParam, int32_t code)
{
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data || data->cbData != sizeof(CopyDataRecord) || !data->lpData) return nullptr;
    const auto* record = static_cast<const CopyDataRecord*>(data->lpData);
    return record->code == code ? record : nullptr;
}
