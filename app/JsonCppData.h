// Flat holder of members in five containers, written as compact JSON text
// (the text the request signers sign). Each instance belongs to one thread;
// the optional locking of the four keyed containers is off unless switched
// on with SetLocking.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

class CJsonCppData {
public:
    using FlatObject = std::map<std::wstring, std::wstring>;

    // Access to one container; holds its critical section while locking is on.
    template <typename T> class Access {
    public:
        Access(T& container, CRITICAL_SECTION* lock) : container_(container), lock_(lock)
        {
            if (lock_) EnterCriticalSection(lock_);
        }
        ~Access()
        {
            if (lock_) LeaveCriticalSection(lock_);
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;
        T* operator->() { return &container_; }
        T& operator*() { return container_; }

    private:
        T& container_;
        CRITICAL_SECTION* lock_;
    };

    CJsonCppData();
    virtual ~CJsonCppData();
    CJsonCppData(const CJsonCppData&) = delete;
    CJsonCppData& operator=(const CJsonCppData&) = delete;

    Access<std::map<std::wstring, std::wstring>> Strings() { return {strings_, Lock(0)}; }
    Access<std::map<std::wstring, std::vector<FlatObject>>> ObjectLists() { return {objectLists_, Lock(1)}; }
    Access<std::map<std::wstring, std::vector<std::wstring>>> StringLists() { return {stringLists_, Lock(2)}; }
    Access<std::vector<FlatObject>> TopList() { return {topList_, nullptr}; }
    Access<std::map<std::wstring, FlatObject>> Objects() { return {objects_, Lock(3)}; }

    void SetLocking(bool on) { locking_ = on; }

    // Empty when all five containers are empty; else the compact JSON text.
    std::wstring ToString();

private:
    CRITICAL_SECTION* Lock(int index) { return locking_ ? &locks_[index] : nullptr; }

    std::map<std::wstring, std::wstring> strings_;
    std::map<std::wstring, std::vector<FlatObject>> objectLists_;
    std::map<std::wstring, std::vector<std::wstring>> stringLists_;
    std::vector<FlatObject> topList_;
    std::map<std::wstring, FlatObject> objects_;
    CRITICAL_SECTION locks_[4];
    bool locking_ = false;
};
