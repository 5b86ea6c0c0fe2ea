/*
 * Keeps cookies and local storage values as tab-separated lines in a file that is read anew for
 * each lookup and rewritten whole for each change. The storing functions all end in Put, which
 * holds the named mutex while it reads the entries, drops the old one, appends the new one and
 * writes the list back. The two lookups take the same mutex and filter the entries by kind and
 * scope, so one file can serve both uses. An empty file path means no store: writes do nothing and
 * lookups give an empty text.
 */
#include "standins/node/NodeStore.h"

#include "base/Handles.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace node_standin {

namespace {

// Fetches of several threads, and other processes with views, share the
// files: a named mutex serialises every read-modify-write.
class JarLock {
public:
    // Created unowned, because the initial-owner flag is ignored when the mutex already exists;
    // ownership comes from the wait alone. The Local prefix limits the sharing to one logon
    // session.
    JarLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\OvNodeStandinJar"))
    {
        // The wait also succeeds when the last owner died holding the mutex. The jar is still
        // whole then, since WriteAll only moves finished files into place.
        if (mutex_) ::WaitForSingleObject(mutex_.get(), INFINITE);
    }
    ~JarLock()
    {
        if (mutex_) ::ReleaseMutex(mutex_.get());
    }
    JarLock(const JarLock&) = delete;
    JarLock& operator=(const JarLock&) = delete;

private:
    base::UniqueHandle mutex_;
};

struct Entry {
    std::string kind, scope, name, value;
};

// A file that cannot be opened gives an empty list, so the first Put starts from nothing and
// creates it.
std::vector<Entry> ReadAll(const std::wstring& file)
{
    std::vector<Entry> entries;
    base::UniqueFileHandle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return entries;
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    h.reset();
    size_t start = 0;
    while (start < data.size()) {
        size_t eol = data.find('\n', start);
        if (eol == std::string::npos) eol = data.size();
        const std::string line = data.substr(start, eol - start);
        start = eol + 1;
        Entry e;
        // Each search starts after the previous tab and npos is passed on, so c is npos unless the
        // line has three tabs. For "cookie<TAB>host<TAB>id<TAB>7" a, b and c are 6, 11 and 14, and
        // the value starts at 15.
        size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1),
               c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos) continue;
        e.kind = line.substr(0, a);
        e.scope = line.substr(a + 1, b - a - 1);
        e.name = line.substr(b + 1, c - b - 1);
        e.value = line.substr(c + 1);
        entries.push_back(e);
    }
    return entries;
}

void WriteAll(const std::wstring& file, const std::vector<Entry>& entries)
{
    std::string data;
    for (const Entry& e : entries) data += e.kind + "\t" + e.scope + "\t" + e.name + "\t" + e.value + "\n";
    // Written beside and moved over, so a crash never leaves half a jar.
    const std::wstring temp = file + L".tmp";
    base::UniqueFileHandle h(
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return;
    DWORD written = 0;
    const bool ok =
        ::WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) && written == data.size();
    // The file was opened without sharing, so it must be closed before it can be moved or deleted.
    h.reset();
    if (!ok || !::MoveFileExW(temp.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) ::DeleteFileW(temp.c_str());
}

// Tabs and line breaks would break the line format.
std::string Clean(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

std::string Trim(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

void Put(const std::wstring& file, const std::string& kind, const std::string& scope, const std::string& name,
         const std::string& value, bool erase)
{
    if (file.empty()) return;
    JarLock lock;
    std::vector<Entry> entries = ReadAll(file);
    // Removing the match first keeps one entry per kind, scope and name. A changed entry moves to
    // the end, and CookieHeader follows that order.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.kind == kind && e.scope == scope && e.name == name; }),
                  entries.end());
    if (!erase) entries.push_back({kind, Clean(scope), Clean(name), Clean(value)});
    WriteAll(file, entries);
}

}  // namespace

std::string HostOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t end = url.find_first_of("/?#", scheme + 3);
    std::string host = url.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host;
}

std::string OriginOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    std::string prefix = url.substr(0, scheme);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::tolower(c); });
    return prefix + "://" + HostOf(url);
}

std::string CookieHeader(const std::wstring& file, const std::string& host)
{
    if (file.empty()) return {};
    JarLock lock;
    std::string header;
    for (const Entry& e : ReadAll(file)) {
        if (e.kind != "cookie" || e.scope != host) continue;
        if (!header.empty()) header += "; ";
        header += e.name + "=" + e.value;
    }
    return header;
}

void StoreCookies(const std::wstring& file, const std::string& host, const std::vector<std::string>& setCookies)
{
    for (const std::string& line : setCookies) {
        const size_t semi = line.find(';');
        const std::string pair = line.substr(0, semi);
        // Only the first "=" splits, so "a=b=c" is the cookie a with the value "b=c".
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        // The attributes keep their leading semicolon, so the search below matches at the start of
        // an attribute and never inside the cookie's value. "; Path=/; Max-Age=0" becomes
        // ";path=/;max-age=0" and erases.
        std::string attrs = semi == std::string::npos ? std::string() : line.substr(semi);
        std::transform(attrs.begin(), attrs.end(), attrs.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string squeezed;
        for (char c : attrs)
            if (c != ' ') squeezed += c;
        const bool erase = squeezed.find(";max-age=0") != std::string::npos;
        Put(file, "cookie", host, Trim(pair.substr(0, eq)), Trim(pair.substr(eq + 1)), erase);
    }
}

void StoreCookie(const std::wstring& file, const std::string& host, const std::string& name, const std::string& value)
{
    Put(file, "cookie", host, name, value, false);
}

void StoreLocalValue(const std::wstring& file, const std::string& origin, const std::string& key,
                     const std::string& value)
{
    Put(file, "storage", origin, key, value, false);
}

std::string LocalValue(const std::wstring& file, const std::string& origin, const std::string& key)
{
    if (file.empty()) return {};
    JarLock lock;
    for (const Entry& e : ReadAll(file)) {
        if (e.kind == "storage" && e.scope == origin && e.name == key) return e.value;
    }
    // A missing key and a stored empty value look the same to the caller.
    return {};
}

}  // namespace node_standin
