// Registry locations by root and path, and the free functions that test,
// open and delete them.
//
// Every key is opened in the 64-bit view. A non-empty user SID redirects the
// per-user roots into that user's hive under HKEY_USERS, so that code running
// as an administrator can reach another user's settings.
#pragma once

#include <windows.h>

#include <string>

// A registry location: one of the predefined roots (null when a text named
// none) and the path below it, without a leading backslash.
struct RegistryPath {
    HKEY root = nullptr;
    std::wstring path;
};

// Splits a text such as "HKEY_LOCAL_MACHINE\SOFTWARE\X" into root and path.
// The text must start with the root's full name (case as written here); any
// other text gives (null, "").
RegistryPath ParseRegistryPath(const std::wstring& text);

// With a non-empty SID, HKEY_CURRENT_USER becomes (HKEY_USERS, SID\path) and
// HKEY_CLASSES_ROOT becomes (HKEY_USERS, SID\Software\Classes\path); every
// other case is returned unchanged.
RegistryPath MakeUserRegistryPath(HKEY root, const std::wstring& path, const std::wstring& userSid);

// RegOpenKeyExW on the location MakeUserRegistryPath gives. `access` is the
// whole mask, view flag included. Returns the Win32 error code; on success the
// caller owns *key and closes it with RegCloseKey.
LSTATUS OpenRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access, HKEY* key,
                        const std::wstring& userSid = {});

// True when the key opens for reading in the 64-bit view.
bool RegistryKeyExists(HKEY root, const std::wstring& path, const std::wstring& userSid = {});

// ParseRegistryPath, then RegistryKeyExists.
bool RegistryPathExists(const std::wstring& text, const std::wstring& userSid = {});

// Deletes the key with every sub-key and value below it. True when the key
// is gone. A location without a root or with an empty path (a whole hive) is
// refused with false: nothing is deleted.
bool DeleteRegistryTree(const RegistryPath& location, const std::wstring& userSid = {});

// "HKEY_LOCAL_MACHINE" and so on for the five predefined roots; empty for any
// other handle.
std::wstring RegistryRootName(HKEY root);
