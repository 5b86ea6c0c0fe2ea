// What the service requests read of the account module: the device's
// machine id and version text, and the server settings. By default the
// process-wide account module answers; tests put fixed answers in its place.
#pragma once

#include <functional>
#include <string>

struct ServiceAccount {
    std::function<std::wstring()> machineId;
    std::function<std::wstring()> versionInfo;
    // An absent key gives an empty text.
    std::function<std::wstring(const std::wstring& key)> serverValue;
};

// Answers from CAccountModule::Instance() (created on first use).
ServiceAccount AccountModuleServiceAccount();
// Replaces the source for every later request; an empty member falls back
// to the account module.
void SetServiceAccount(const ServiceAccount& account);

std::wstring AccountMachineId();
std::wstring AccountVersionInfo();
std::wstring AccountServerValue(const std::wstring& key);
