#pragma once
// The application every dialog test runs in: the host window class, the
// render factory (text is measured through it) and the program's own
// layouts from this executable's resources, plus layouts the tests add.
#include <windows.h>

#include <functional>

#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"

namespace dlg_test {

SOUI::SApplication& App();
// Layouts of one test; they stay until the process ends (later texts of
// the same name win).
void AddLayout(LPCWSTR type, LPCWSTR name, const wchar_t* xml);

// Pumps messages until pred() holds or timeoutMs passes; wakes on every
// message, so nothing sleeps a fixed time.
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 5000);

}  // namespace dlg_test
