// Translation of libcurl's failures into the platform's last system error.
// Internal to liborvplatform.
#ifndef ORVPLATFORM_SRC_WININET_CURLERRORS_H
#define ORVPLATFORM_SRC_WININET_CURLERRORS_H

#include <curl/curl.h>

#include <string>

#include "platform/Types.h"
#include "platform/WinInet.h"

namespace orvplatform::wininet {

struct Request;

// The platform's error code for a failed transfer. verifyResult is the
// certificate verification result that libcurl reports (OpenSSL's X509_V_*
// numbering; 0 when verification passed or did not run).
DWORD SystemErrorFromCurl(CURLcode code, long verifyResult);

// Sets the last error for the failed transfer of request: the code of
// SystemErrorFromCurl and a detail that names what failed, where.
void SetTransferError(const Request& request);

// What ended the failed transfer of request, with the values of the bound
// that ran out; the detail of SetTransferError says the same in English.
RequestFailureInfo DescribeCause(const Request& request);

// Sets the last error for a failure of the multi interface itself.
void SetMultiError(CURLMcode code);

// Where a request goes, for detail texts: "host example.org, port 443, TLS".
std::wstring DescribeTarget(const Request& request);

}  // namespace orvplatform::wininet

#endif
