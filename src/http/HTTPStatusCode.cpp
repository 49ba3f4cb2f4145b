/*
 * Turns an HTTP status code into catalog text and tells whether a response succeeded. A switch
 * maps the code to a message number, then the text is loaded by that number, with 0 as the
 * internal sign that there is nothing to load. The success test uses neither step and looks at the
 * response's numeric code alone.
 */
#include "http/HTTPStatusCode.h"

#include "frame/ErrorReporting.h"
#include "http/HTTPMessages.h"
#include "platform/CException.h"

namespace Orv_Net_HTTP {

namespace {

// The message that describes a status code; 0 for a code without one. The
// numbers do not follow the order of the codes (201 is 12859, 505 is 12847),
// so each pair stands on its own.
unsigned int DescriptionMessageId(HTTPStatusCode statusCode) {
  // There is no default case: a value without a case, which an enum can hold after a cast from a
  // number, falls through to the 0 below.
  switch (statusCode) {
    case Continue:
      return 12848;
    case SwitchingProtocols:
      return 12849;
    case OK:
      return 12850;
    case Created:
      return 12859;
    case Accepted:
      return 12851;
    case NonAuthoritativeInformation:
      return 12852;
    case NoContent:
      return 12853;
    case ResetContent:
      return 12854;
    case PartialContent:
      return 12855;
    case MultipleChoices:
      return 12856;
    case MovedPermanently:
      return 12857;
    case Found:
      return 12819;
    case SeeOther:
      return 12820;
    case NotModified:
      return 12821;
    case UseProxy:
      return 12822;
    case TemporaryRedirect:
      return 12823;
    case BadRequest:
      return 12824;
    case Unauthorized:
      return 12825;
    case PaymentRequired:
      return 12826;
    case Forbidden:
      return 12827;
    case NotFound:
      return 12828;
    case MethodNotAllowed:
      return 12829;
    case NotAcceptable:
      return 12830;
    case ProxyAuthenticationRequired:
      return 12831;
    case RequestTimeout:
      return 12832;
    case Conflict:
      return 12833;
    case Gone:
      return 12834;
    case LengthRequired:
      return 12835;
    case PreconditionFailed:
      return 12836;
    case RequestEntityTooLarge:
      return 12837;
    case RequestURITooLong:
      return 12838;
    case UnsupportedMediaType:
      return 12839;
    case RetryWith:
      return 12840;
    case InternalServerError:
      return 12841;
    case NotImplemented:
      return 12842;
    case BadGateway:
      return 12843;
    case ServiceUnavailable:
      return 12844;
    case GatewayTimeout:
      return 12845;
    case HTTPVersionNotSupported:
      return 12847;
  }
  return 0;
}

}  // namespace

std::wstring HTTPUtil::GetHTTPStatusCodeDescription(HTTPStatusCode statusCode) {
  const unsigned int id = DescriptionMessageId(statusCode);
  // Caught before the load, so that a code without a message gives an empty text instead of a
  // lookup under number 0.
  if (id == 0) {
    return std::wstring();
  }
  return orvplatform::WithMemoryException([id] { return orvan::LoadMessageText(id); });
}

// Tests the number itself, so a success code without a case above, such as 207, still counts; 304
// does not.
bool HTTPResponseMessage::IsSuccessStatusCode() {
  const std::int32_t code = m_statusCode;
  return code >= 200 && code <= 299;
}

}  // namespace Orv_Net_HTTP
