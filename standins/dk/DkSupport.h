// What every part of our engine shares: text conversion, the folder that
// holds the knobs and the log, the knobs themselves, and the log.
//
// Knobs ("dk.standin.json") and log ("dk.standin.log") live in the
// configuration folder that xl_dl_init receives; before that, in the folder
// named by OV_STANDIN_DIR (the stand-ins' shared rule). Knobs are read again
// at every call that uses them, so a test may change them while the engine
// runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dk {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// What a test can make the engine do. -1 means "never" for the percentages.
struct Knobs {
    int connections = 4;                           // ranges fetched at the same time
    std::string ca_file;                           // PEM roots for HTTPS; empty: the system store
    bool fail_init = false;                        // xl_dl_init answers 7
    bool fail_login = false;                       // every login refused
    std::vector<std::string> refuse_login_tokens;  // these login tokens refused
    bool fail_create = false;                      // xl_dl_create_p2sp_task answers 5
    bool refuse_start = false;                     // xl_dl_start_task answers 3
    int stall_at = -1;                             // stop fetching at this percentage, stay running
    int stop_at = -1;                              // stop by itself at this percentage (state 6)
    int fail_at = -1;                              // fail at this percentage (state 9)
    std::string finish_as;                         // finish under this name; "{stem}" is the file's stem
    bool corrupt_byte = false;                     // finish with the middle byte flipped
    bool stay_running = false;                     // never leave state 5, not even when stopped
    bool stay_listed = false;                      // stopped tasks stay on the unfinished list
    bool fail_uninit = false;                      // xl_dl_uninit answers 3
};

// The configuration folder once xl_dl_init ran, before that OV_STANDIN_DIR;
// empty when neither is known.
void SetConfigFolder(const std::wstring& folder);
std::wstring ConfigFolder();
std::wstring StandinFolder();

Knobs ReadKnobs();
// Appends one line (UTF-8, CR LF) to the log; flushed at once, since the
// process may be ended without notice.
void Log(const std::string& line);

}  // namespace dk
