// The crash report: the crash-capture module calls this observer on the
// crashing thread, and it posts a short form to the log service once per
// process, then shows the service's reply.
#pragma once

#include "UI/modules/DumpCatchInterfaces.h"

#include <atomic>
#include <map>
#include <string>

// The exception line of the report; empty when formatting fails.
std::string FormatExceptionText(DWORD code, DWORD flags, const std::string& systemName, const void* address,
                                DWORD parameterCount);

class CBLLDumpCatchUpload final : public CDumpCatchObserverBase {
public:
    // The form goes to the log service's page "/DoLoadLog.php" (service
    // settings, read at the upload).
    CBLLDumpCatchUpload();
    ~CBLLDumpCatchUpload();
    CBLLDumpCatchUpload(const CBLLDumpCatchUpload&) = delete;
    CBLLDumpCatchUpload& operator=(const CBLLDumpCatchUpload&) = delete;

    // Uploads the report the first time only; answers 1.
    int OnCrash(EXCEPTION_POINTERS* pointers, const char* text) override;
    // Stored as "vform", "uid" and "mcode"; the upload replaces them with the
    // account module's values.
    void SetInfo(const char* vform, const char* uid, const char* mcode) override;

    // The form body for the module's text and the exception: every field
    // percent-encoded, so that a text holding "&" or "=" stays one field.
    std::string BuildForm(EXCEPTION_POINTERS* pointers, const char* text);

    const std::map<std::string, std::string>& Fields() const { return fields_; }

private:
    std::atomic<int> uploads_{0};
    std::map<std::string, std::string> fields_;
};
