// Under Wine, libcurl's Schannel calls that make or free a TLS handle are
// taken one at a time.
//
// Wine's Schannel (8.0) keeps its table of credential and context handles
// without a lock. Two connections set up or closed at the same moment on two
// threads (both tabs' proposals start together, a dialog's request joins
// them) can be handed one handle: one connection's TLS session then reads the
// other's records (the handshake fails: "unexpected handshake packet", "public
// key signature verification failed"), and a later call on the handle the
// other connection freed writes through a null pointer inside secur32.dll.
// Windows' Schannel has no such fault, and there this does nothing.
//
// Under Wine the calls that allocate or free those handles
// (AcquireCredentialsHandle, InitializeSecurityContext, DeleteSecurityContext,
// FreeCredentialsHandle) go through one process-wide named mutex, which every
// module that carries its own libcurl takes as well. They do no network I/O,
// so holding it never waits on a peer. The calls that only read a handle
// (encrypting, decrypting, asking attributes) stay unlocked. WinINet and
// WinHTTP reach Wine's Schannel on their own and are not covered; the program
// uses WinINet only when libcurl could not fetch a picture.
#pragma once

namespace base {

// Puts the guard in front of the table of Schannel calls that libcurl set up
// in its global set-up; libcurl makes the table anew after a global clean-up,
// so this is called after each curl_easy_init (which does the set-up when it
// was not done). Cheap once in place; nothing before the set-up or on Windows.
void GuardSchannelHandlesUnderWine();

// For tests: puts the guard in front of whatever table libcurl calls through
// now (a test's own), also on Windows; false when libcurl has none.
bool GuardSchannelHandlesForTesting();

}  // namespace base
