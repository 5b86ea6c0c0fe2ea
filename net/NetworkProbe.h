// Whether this computer reaches the internet: one plain GET of the probe
// page that the service settings name. Any completed transfer counts, a 404
// or a 500 included; a refused, unresolved or silent host does not. Blocks
// for at most the connect time-out (3000 ms) or the settings' limit on the
// whole transfer; call it on a worker thread. A client that cannot be set up
// throws its error to the caller.
#pragma once

#include <functional>

// False without asking anything when no probe address is configured, and
// when `shouldAbort` (asked about once a second) ended the probe.
bool IsNetworkAvailable(std::function<bool()> shouldAbort = {});
