// HTTP status codes and their localized descriptions.
#ifndef ORVNET_HTTP_HTTPSTATUSCODE_H
#define ORVNET_HTTP_HTTPSTATUSCODE_H

#include <cstdint>
#include <string>

#include "../OrvNetExport.h"

namespace Orv_Net_HTTP {

// The status code of a response. Its values are the codes themselves, and
// any 32-bit value is a valid HTTPStatusCode: a code that a server sends and
// that has no enumerator here (418, 999) is held as its number.
enum HTTPStatusCode : std::int32_t {
  Continue = 100,                     // send the body of the request
  SwitchingProtocols = 101,           // the server changes protocols as asked
  OK = 200,                           // the request succeeded
  Created = 201,                      // succeeded and created a resource
  Accepted = 202,                     // accepted, processing not finished
  NonAuthoritativeInformation = 203,  // from a copy, not the origin
  NoContent = 204,                    // succeeded, no body
  ResetContent = 205,                 // succeeded, reset the document view
  PartialContent = 206,               // part of the resource, as ranged
  MultipleChoices = 300,              // several representations
  MovedPermanently = 301,             // moved to another URI for good
  Found = 302,                        // temporarily at another URI
  SeeOther = 303,                     // fetch the answer from another URI
  NotModified = 304,                  // unchanged since the client's copy
  UseProxy = 305,                     // go through a proxy
  TemporaryRedirect = 307,            // repeat at another URI, same method
  BadRequest = 400,                   // the request cannot be understood
  Unauthorized = 401,                 // authentication needed
  PaymentRequired = 402,              // payment needed
  Forbidden = 403,                    // refused
  NotFound = 404,                     // nothing at that URI
  MethodNotAllowed = 405,             // method not allowed for the resource
  NotAcceptable = 406,                // no acceptable representation
  ProxyAuthenticationRequired = 407,  // authenticate with the proxy first
  RequestTimeout = 408,               // the server stopped waiting
  Conflict = 409,                     // conflicts with the resource's state
  Gone = 410,                         // gone, no forwarding address
  LengthRequired = 411,               // Content-Length needed
  PreconditionFailed = 412,           // a precondition failed
  RequestEntityTooLarge = 413,        // body too large
  RequestURITooLong = 414,            // URI too long
  UnsupportedMediaType = 415,         // body media type not supported
  RetryWith = 449,                    // retry after doing what was asked
  InternalServerError = 500,          // unexpected condition on the server
  NotImplemented = 501,               // function not supported
  BadGateway = 502,                   // invalid answer from upstream
  ServiceUnavailable = 503,           // temporarily unable
  GatewayTimeout = 504,               // upstream timed out
  HTTPVersionNotSupported = 505,      // HTTP version not supported
};

// Helpers for status codes.
class ORVNET_API HTTPUtil {
 public:
  // The description of statusCode in the language that the library's
  // resources offer now; the empty text for a code without an enumerator
  // and when the resources hold no text for it. Never raises, except that
  // running out of memory propagates.
  static std::wstring GetHTTPStatusCodeDescription(HTTPStatusCode statusCode);
};

}  // namespace Orv_Net_HTTP

#endif
