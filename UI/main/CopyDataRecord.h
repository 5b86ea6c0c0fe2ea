// The body of the WM_COPYDATA messages to the main window: a code, a text of
// 260 characters and the address of a script text. The address is only
// meaningful inside the sending process while the message is handled, so a
// sender registers it for the send (ScopedScriptAddress) and a receiver runs
// registered addresses only: a record from another process is never
// followed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr int32_t kCopyDataRunCaptionScript = 20000;
constexpr int32_t kCopyDataRunBottomScript = 20002;

struct CopyDataRecord {
    int32_t code = 0;
    wchar_t text[260] = {};
    uint8_t padding[4] = {};
    const wchar_t* script = nullptr;
};
static_assert(sizeof(CopyDataRecord) == 536);
static_assert(offsetof(CopyDataRecord, script) == 528);

// Registers a script address for the life of the object.
class ScopedScriptAddress {
public:
    explicit ScopedScriptAddress(const wchar_t* script);
    ~ScopedScriptAddress();
    ScopedScriptAddress(const ScopedScriptAddress&) = delete;
    ScopedScriptAddress& operator=(const ScopedScriptAddress&) = delete;

private:
    const wchar_t* script_;
};

bool IsRegisteredScriptAddress(const wchar_t* script);

// The record in a WM_COPYDATA's lParam when it has the record's size and
// that code, else null.
const CopyDataRecord* CopyDataRecordOf(LPARAM lParam, int32_t code);
