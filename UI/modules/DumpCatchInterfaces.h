// The crash-capture module's interfaces, called by slot number (no virtual
// destructors: they would take slots of their own).
#pragma once

#include <windows.h>

// The program's observer; the module calls slots 0 and 2.
class CDumpCatchObserverBase {
public:
    virtual int OnCrash(EXCEPTION_POINTERS* pointers, const char* text) = 0;          // 0
    virtual void Reserved1() {}                                                       // 1 (the destructor's)
    virtual void SetInfo(const char* vform, const char* uid, const char* mcode) = 0;  // 2

protected:
    ~CDumpCatchObserverBase() = default;
};

class IDumpCatchMgr {
public:
    virtual void SetObserver(CDumpCatchObserverBase* observer) = 0;  // 0

protected:
    ~IDumpCatchMgr() = default;
};

class IDumpCatchExport {
public:
    virtual IDumpCatchMgr* GetManager() = 0;  // 0

protected:
    ~IDumpCatchExport() = default;
};

using GetDumpCatchExportFn = IDumpCatchExport* (*)();
constexpr char kDumpCatchExportName[] = "getBLLDumpCatchMgrExportInterface";
