// orvan::msg: the numbers of the library's messages, each under a name. A
// number names one situation, and one text of the message catalogs in every
// language; GetMessageId() of orvan::COrvException and GenericException
// gives it, so that a program tells errors apart without reading their text:
//
//   #include <errors/MessageIds.h>
//   catch (const orvan::COrvException& e) {
//     if (e.GetMessageId() == orvan::msg::kNoSuchMember) { ... }
//   }
//
// The list only grows: a number is never reused, renumbered or removed, and
// a name keeps its number. The texts of the HTTP status codes (12819 to
// 12859, but for 12858, kHTTPErrorStatus) are named by their status, as
// HTTPUtil::GetHTTPStatusCodeDescription gives them, rather than here.
#ifndef ORVNET_ERRORS_MESSAGEIDS_H
#define ORVNET_ERRORS_MESSAGEIDS_H

namespace orvan::msg {

// XML-RPC value readers; insert 1 is the XML reader's description (narrow)
// where noted:
inline constexpr unsigned int kArrayReadFailed = 10056;  // 1: narrow
inline constexpr unsigned int kNotBinary = 10057;
inline constexpr unsigned int kBooleanReadFailed = 10182;  // 1: narrow
inline constexpr unsigned int kIndexOutOfRange = 10192;
inline constexpr unsigned int kBinaryReadFailed = 10265;  // 1: narrow
inline constexpr unsigned int kInvalidDate = 10318;
inline constexpr unsigned int kInvalidDateTime = 10352;
inline constexpr unsigned int kNotArray = 10353;
inline constexpr unsigned int kDateTimeReadFailed = 10413;  // 1: narrow
inline constexpr unsigned int kUnknownValueType = 10414;
inline constexpr unsigned int kDoubleReadFailed = 11450;  // 1: narrow
inline constexpr unsigned int kIntElementMissing = 11477;
inline constexpr unsigned int kStringReadFailed = 11718;  // 1: narrow
inline constexpr unsigned int kStructReadFailed = 11813;  // 1: narrow
inline constexpr unsigned int kNotInt = 12447;
inline constexpr unsigned int kNotBoolean = 12565;
inline constexpr unsigned int kNotString = 12596;
inline constexpr unsigned int kNotDouble = 12799;
inline constexpr unsigned int kSystemError = 12811;  // 1: wide
inline constexpr unsigned int kNotDateTime = 12812;
inline constexpr unsigned int kNotStruct = 12813;
inline constexpr unsigned int kValueReadFailed = 12814;     // 1: wide
inline constexpr unsigned int kIntReadFailed = 12815;       // 1: narrow
inline constexpr unsigned int kResponseReadFailed = 12816;  // 1: narrow
inline constexpr unsigned int kHTTPErrorStatus = 12858;     // 1: integer, 2: wide

// The descriptions of the HTTP status codes run from 12819 to 12859; the
// mapping from code to number lives with the status codes.

// Messages added since the first release take numbers from 13000 on, in
// blocks by layer: 13000 to 13099 the values and their text, 13100 to 13199
// the HTTP client and its transport, 13200 to 13299 the XML-RPC client.

// Values and their text, read and written:
inline constexpr unsigned int kIntOutOfRange = 13000;  // 1: narrow, the number
inline constexpr unsigned int kDoubleNotFinite = 13001;
inline constexpr unsigned int kNotInt64 = 13002;
inline constexpr unsigned int kNoSuchMember = 13003;  // 1: narrow, the name
inline constexpr unsigned int kNotBase64 = 13004;
inline constexpr unsigned int kInt64OutOfRange = 13005;   // 1: narrow, the number
inline constexpr unsigned int kNotIntegerText = 13006;    // 1: narrow, the text
inline constexpr unsigned int kNotDoubleText = 13007;     // 1: narrow, the text
inline constexpr unsigned int kNotBooleanText = 13008;    // 1: narrow, the text
inline constexpr unsigned int kDoubleOutOfRange = 13009;  // 1: narrow, the number
inline constexpr unsigned int kUnknownEntity = 13010;     // 1: narrow, the name; 2: the line
inline constexpr unsigned int kCharacterNotXML = 13011;   // 1: narrow, the reference; 2: the line
inline constexpr unsigned int kTreeTooLarge = 13012;      // 1: narrow, the bound in bytes
// Date-times: text after the date and time, and a zone or fraction refused:
inline constexpr unsigned int kDateTimeTrailingText = 13020;  // 1: narrow, the text
inline constexpr unsigned int kTimeZoneInvalid = 13021;
inline constexpr unsigned int kFractionInvalid = 13022;
inline constexpr unsigned int kFractionWithoutTime = 13023;
// Text that XML cannot carry, refused by the writer (all narrow): a string's
// 1 where, 2 the byte offset, 3 the character or the bytes; a member name's
// 1 the name quoted, 2 and 3 as for a string, 4 where:
inline constexpr unsigned int kStringNotXMLCharacter = 13030;
inline constexpr unsigned int kStringNotUTF8 = 13031;
inline constexpr unsigned int kMemberNameNotXMLCharacter = 13032;
inline constexpr unsigned int kMemberNameNotUTF8 = 13033;
// The character set of an XML text; the inserts are narrow:
inline constexpr unsigned int kUnknownCharset = 13040;  // 1: the name
inline constexpr unsigned int kNotInCharset = 13041;    // 1: the set, 2: the bytes, 3: offset
inline constexpr unsigned int kNotUTF16 = 13042;        // 1: the name
// Building values:
inline constexpr unsigned int kUnsignedOutOfRange = 13050;  // 1: narrow, the number

// The HTTP client's settings that are refused (Orv_Net_HTTP::HTTPClientSettings):
inline constexpr unsigned int kTimeoutNotPositive = 13100;    // 1: narrow, the field; 2: its ms
inline constexpr unsigned int kTotalTimeoutNegative = 13101;  // 1: narrow, the ms
inline constexpr unsigned int kResponseLimitZero = 13102;
inline constexpr unsigned int kUserAgentBreaksRequest = 13103;
inline constexpr unsigned int kSettingsNotTaken = 13104;
// What ended a request, the detail of kSystemError after the system's
// description; the values are narrow texts of their numbers:
inline constexpr unsigned int kConnectTimedOut = 13105;     // 1: ms, 2: wide, libcurl's words
inline constexpr unsigned int kIdleTimedOut = 13106;        // 1: ms
inline constexpr unsigned int kBelowLeastRate = 13107;      // 1: bytes, 2: ms
inline constexpr unsigned int kTotalTimedOut = 13108;       // 1: ms
inline constexpr unsigned int kBodyPastLimit = 13109;       // 1: bytes
inline constexpr unsigned int kAnnouncedPastLimit = 13110;  // 1: announced bytes, 2: the limit
inline constexpr unsigned int kDecodedPastLimit = 13111;    // 1: bytes
inline constexpr unsigned int kBodyNotDecodable = 13112;    // 1: wide, libcurl's words
// A request that the transport did not send twice:
inline constexpr unsigned int kClosedAfterSent = 13190;
// A request of a batch ended from outside (Orv_Net_XMLRPC::XMLRPCBatch):
inline constexpr unsigned int kDeadlinePassed = 13191;
inline constexpr unsigned int kCallsCancelled = 13192;
// Server URLs; insert 1 (narrow) is the URL, its password masked:
inline constexpr unsigned int kURLNoScheme = 13120;
inline constexpr unsigned int kURLUnknownScheme = 13121;
inline constexpr unsigned int kURLControlCharacter = 13122;
inline constexpr unsigned int kURLNotUTF8 = 13123;
inline constexpr unsigned int kURLNoHost = 13124;
inline constexpr unsigned int kURLBadHost = 13125;
inline constexpr unsigned int kURLBadIPv6 = 13126;
inline constexpr unsigned int kURLZone = 13127;
inline constexpr unsigned int kURLBadIPv4 = 13128;
inline constexpr unsigned int kURLBadPort = 13129;
inline constexpr unsigned int kURLBadPercent = 13130;
inline constexpr unsigned int kURLUserInfoCharacter = 13131;
inline constexpr unsigned int kURLNoUserName = 13132;
inline constexpr unsigned int kURLUserInfoText = 13133;
// Credentials given in UTF-8 that are not UTF-8 or hold a NUL
// (SetCredentials, SetSessionToken):
inline constexpr unsigned int kUserNameNotUTF8 = 13140;
inline constexpr unsigned int kPasswordNotUTF8 = 13141;
inline constexpr unsigned int kSessionTokenNotUTF8 = 13142;
// Unix sockets and SCGI servers; 13150 and 13151 quote the URL as above:
inline constexpr unsigned int kURLSocketPath = 13150;
inline constexpr unsigned int kURLNoSCGIPort = 13151;
inline constexpr unsigned int kSocketPathRefused = 13152;  // HTTPClientSettings::unixSocketPath
// What ended an SCGI exchange, the detail of kSystemError as 13105 to 13111
// are (which it uses for its bounds); the server's text is quoted bounded:
inline constexpr unsigned int kSCGINotResolved = 13153;      // 1: narrow, the resolver's words
inline constexpr unsigned int kSCGINoDescriptor = 13154;     // 1: narrow, the system's words
inline constexpr unsigned int kSCGINoConnection = 13155;     // 1: narrow, the system's words
inline constexpr unsigned int kSCGIConnectionBroke = 13156;  // 1: narrow, the system's words
inline constexpr unsigned int kSCGIHeadTooLong = 13157;      // 1: narrow, the bytes
inline constexpr unsigned int kSCGIHeadLine = 13158;         // 1: narrow, the line
inline constexpr unsigned int kSCGIStatus = 13159;           // 1: narrow, the value
inline constexpr unsigned int kSCGIContentLength = 13160;    // 1: narrow, the value
inline constexpr unsigned int kSCGIClosedInHead = 13161;
inline constexpr unsigned int kSCGIClosedInBody = 13162;  // 1, 2: narrow, bytes come, announced
// The HTTP client's TLS identity, proxy and cookie settings that are
// refused, and its cookie store; the inserts are narrow:
inline constexpr unsigned int kSettingHoldsNul = 13170;  // 1: the field
inline constexpr unsigned int kSettingsBothSet = 13171;  // 1 and 2: the fields
inline constexpr unsigned int kKeyWithoutCertificate = 13172;
inline constexpr unsigned int kPinMalformed = 13173;       // 1: the pin, quoted
inline constexpr unsigned int kTLSVersionUnknown = 13174;  // 1: its number
inline constexpr unsigned int kProxyURLMalformed = 13175;  // 1: the URL, its password masked
inline constexpr unsigned int kNoProxyControl = 13176;     // 1: the list, quoted
inline constexpr unsigned int kCookiesOff = 13177;
inline constexpr unsigned int kCookieTextHoldsNul = 13178;
inline constexpr unsigned int kCookiesNotKept = 13179;
// The cookie store's bound, as what ended a request; insert 1 is the
// number of cookies, narrow:
inline constexpr unsigned int kTooManyCookies = 13180;

// The XML-RPC client's request headers and method names:
inline constexpr unsigned int kHeaderNameInvalid = 13200;
inline constexpr unsigned int kHeaderValueInvalid = 13201;  // 1: narrow, the name
inline constexpr unsigned int kHeaderComposed = 13202;      // 1: narrow, the name
inline constexpr unsigned int kHeaderAuthorizationWithCredentials = 13203;
// A method name that XML cannot carry: 1 the name quoted, 2 the byte offset,
// 3 the character or the bytes (all narrow):
inline constexpr unsigned int kMethodNameNotUTF8 = 13204;  // also a NUL
inline constexpr unsigned int kMethodNameNotXMLCharacter = 13220;

// The XML-RPC client's batches:
inline constexpr unsigned int kMulticallResultNotStandard = 13205;  // 1: integer, the index

// Streamed calls, whose result is handed out as it arrives; insert 1 is
// narrow, what came:
inline constexpr unsigned int kStreamedResultNotArray = 13245;
inline constexpr unsigned int kStreamedResultNotStruct = 13246;

// Retry policies that are refused (Orv_Net_XMLRPC::XMLRPCRetryPolicy):
inline constexpr unsigned int kRetryAttemptsBelowOne = 13250;  // 1: integer, the attempts
inline constexpr unsigned int kRetryWaitInvalid = 13251;       // 1: narrow, the field; 2: its ms
// Typed calls (xmlrpc/XMLRPCTyped.h); insert 1 (narrow) is the place of
// the value, such as result[2].pid, the others narrow as well:
inline constexpr unsigned int kTypedWrongKind = 13300;   // 2: the kind asked for, 3: what came
inline constexpr unsigned int kTypedOutOfRange = 13301;  // 2: number, 3: type, 4, 5: range
inline constexpr unsigned int kTypedMemberMissing = 13302;
inline constexpr unsigned int kTypedMemberUnknown = 13303;  // 2: the member's name
inline constexpr unsigned int kTypedArrayLength = 13304;  // 2: the length asked for, 3: the length
inline constexpr unsigned int kTypedNilWithoutExtensions = 13305;
inline constexpr unsigned int kTypedDateTimeRange = 13306;  // 2: the date-time
inline constexpr unsigned int kTypedFault = 13307;          // 1: the fault code, 2: its string
inline constexpr unsigned int kTypedNotExecuted = 13308;    // 1: the index, 2: the method
inline constexpr unsigned int kTypedBinaryTooLong = 13309;  // 2: the size

// Concurrent batches (Orv_Net_XMLRPC::XMLRPCBatch):
inline constexpr unsigned int kBatchCancelledBeforeSent = 13252;
inline constexpr unsigned int kBatchDeadlineBeforeSent = 13253;
inline constexpr unsigned int kBatchConcurrencyZero = 13254;
inline constexpr unsigned int kBatchDeadlineNegative = 13255;  // 1: narrow, the ms
inline constexpr unsigned int kBatchRunning = 13256;

}  // namespace orvan::msg

#endif  // ORVNET_ERRORS_MESSAGEIDS_H
