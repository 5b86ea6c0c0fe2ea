// Which root certificates the TLS layer trusts.
//
// By default none is named and the Windows certificate store decides, as for
// every other program on the machine. A deployment (or a test) can name a
// PEM file of trusted roots instead; both HTTP clients then verify the server
// against that file only. Verification of the certificate and of the host
// name is on in either case.
#pragma once

#include <string>

namespace async_http_client {

// Path of a PEM file (UTF-8); empty: the system store.
void SetTrustedCaFile(const std::string& path);
std::string TrustedCaFile();

}  // namespace async_http_client
