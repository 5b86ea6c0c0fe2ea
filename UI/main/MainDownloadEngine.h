// The main window's start of the download engine: the program folder's
// dk.dll, the data folder, the application service and the account
// module's identity and server setting, all read when the engine starts.
#pragma once

// XLDownloaderHelper::Init with those options; its result (a failure is
// logged by the wrapper).
bool StartMainDownloadEngine();
