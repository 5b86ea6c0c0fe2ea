// What the service requests read of the account module: the device's
// machine id and version text, and the server settings. By default the
// process-wide account module answers; tests put fixed answers in its place.
// The module's wrapper (UI/modules/AccountModule.cpp) sits above these requests, so
// it installs its answers here itself, in every program it is part of.
#pragma once

#include <functional>
#include <string>

struct ServiceAccount {
    std::function<std::wstring()> machineId;
    std::function<std::wstring()> versionInfo;
    // An absent key gives an empty text.
    std::function<std::wstring(const std::wstring& key)> serverValue;
};

// The answers when no fixed ones are set: the account module's, which
// create CAccountModule::Instance() on first use. Without a source every
// answer is an empty text.
void SetDefaultServiceAccount(ServiceAccount (*source)());
// Replaces the source for every later request; an empty member falls back
// to the account module.
void SetServiceAccount(const ServiceAccount& account);

std::wstring AccountMachineId();
std::wstring AccountVersionInfo();
std::wstring AccountServerValue(const std::wstring& key);
