// One WMI connection to the local ROOT\CIMV2 namespace, one WQL query at a
// time, rows read one by one.
//
// The object belongs to the thread that calls Connect: Connect may put that
// thread into the multithreaded apartment, and the destructor undoes exactly
// the COM initialisation this object did. Nothing is logged; failures are a
// false result or an empty row.
#pragma once

#include <windows.h>
#include <wbemidl.h>

#include <optional>
#include <string>

#include "BLL/access/WmiObject.h"
#include "base/Com.h"

// A copy of `query` with every backslash doubled, as WQL string literals
// need ("C:\Windows" becomes "C:\\Windows").
std::wstring EscapeWqlBackslashes(const std::wstring& query);

class CWmiQuery {
public:
    CWmiQuery() = default;
    ~CWmiQuery();

    CWmiQuery(const CWmiQuery&) = delete;
    CWmiQuery& operator=(const CWmiQuery&) = delete;

    // True at once when already connected. Otherwise joins the MTA (a thread
    // already in another apartment is accepted), sets the process's default
    // COM security unless someone already did, and connects to ROOT\CIMV2.
    // May be called again after a failure; it takes no time-out of its own.
    bool Connect();

    // Runs `query` (WQL, backslashes escaped here) forward-only; the result
    // replaces the previous one. False when not connected or WMI refused it.
    // Throws _com_error(E_OUTOFMEMORY) when the query string cannot be made.
    bool ExecQuery(const std::wstring& query);

    // The next row of the last query, waiting as long as WMI needs; an empty
    // row when there is no query, no further row or an error.
    CWmiObject Next();

    bool IsConnected() const { return connected_; }

private:
    void ReleaseAll();

    base::ComPtr<IWbemLocator> locator_;
    base::ComPtr<IWbemServices> services_;
    base::ComPtr<IEnumWbemClassObject> enumerator_;
    bool connected_ = false;
    // The COM initialisation of Connect's thread; it undoes it only when
    // this object's call did it.
    std::optional<base::ComInitialization> com_;
};
