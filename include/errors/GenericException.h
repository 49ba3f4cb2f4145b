// GenericException: a failed system call of the HTTP transport, or a URL or
// setting that the HTTP client refuses.
//
// It is thrown as a pointer to a heap object with the auto-delete flag set.
// The catcher owns the object and releases it with Delete(); it can be caught
// as GenericException*, CException*, CObject* or void*.
//
//   try { client->SendRequest(response, request); }
//   catch (GenericException* e) { report(e->m_message); e->Delete(); }
//
// Beside its text it says what happened in numbers that do not change with
// the language: the message number (12811 for a failed request, 13100 to
// 13104 for a refused setting, 13120 to 13133 for a refused URL), the
// transport's error code, and the cause of a failed request:
//
//   catch (GenericException* e) {
//     const bool again = e->GetCause() == GenericException::Cause::Connect;
//     e->Delete();
//   }
//
// m_message is the text wide; GetMessageUTF8() gives it in UTF-8, whatever
// the locale.
#ifndef ORVNET_ERRORS_GENERICEXCEPTION_H
#define ORVNET_ERRORS_GENERICEXCEPTION_H

#include <cstdint>
#include <string>

#include "../OrvNetExport.h"
// Beside this folder where the headers are installed; in the source tree
// the platform library's own include folder.
#if __has_include("../platform/CException.h")
#include "../platform/CException.h"
#else
#include "platform/CException.h"
#endif

class ORVNET_API GenericException : public CException {
 public:
  // What ended a failed request, as far as the transport can tell.
  enum class Cause {
    None,            // no request failed: a setting or URL was refused
    Resolve,         // the server's name did not resolve
    Connect,         // no connection could be made (refused, unreachable)
    TLSHandshake,    // the secure connection could not be set up
    Certificate,     // the server's certificate was refused (issuer, name, dates)
    ConnectTimeout,  // HTTPClientSettings::connectTimeout ran out
    IdleTimeout,     // nothing came for HTTPClientSettings::idleTimeout
    LeastRate,       // less than leastRateBytes came in leastRateWindow
    TotalTimeout,    // HTTPClientSettings::totalTimeout ran out
    ResponseLimit,   // the body, as sent, announced or decoded, passed responseLimit
    NotDecodable,    // a compressed body did not decode
    Reset,           // the connection was closed or reset before the response ended
    Protocol,        // the response broke HTTP (its framing, a head too long)
    NoDescriptor,    // no file descriptor was free for a connection (ulimit -n)
    Other,           // any other failure: GetSystemError() tells
    // A kept connection closed after the request had gone out and before
    // any answer came: the server may have run it. The transport never
    // sends such a request again (a POST, and so every XML-RPC call);
    // only the caller can, knowing whether running it twice is harmless.
    ClosedAfterSent,
    // In an XMLRPCBatch: the call's own deadline or the batch's passed, or
    // the batch was cancelled, before the call ended (or began: the
    // message tells which).
    Deadline,
    Cancelled
  };

  // No text, message 0, no system error, Cause::None.
  GenericException();
  // The message text raised as message number messageId, with the
  // transport's error code and the cause.
  GenericException(std::wstring message, unsigned int messageId, std::uint32_t systemError = 0,
                   Cause cause = Cause::None);
  ~GenericException() override;

  // The number of the message it was raised with; 0 when it was made
  // without one.
  unsigned int GetMessageId() const noexcept;
  // The transport's error code (the platform's last error: 12029 for a
  // connection that could not be made, 12002 for a time-out, ...); 0 when
  // no system call failed.
  std::uint32_t GetSystemError() const noexcept;
  // What ended the failed request; Cause::None when no request failed.
  Cause GetCause() const noexcept;
  // m_message in UTF-8, whatever the thread's locale (a wide character that
  // is no Unicode character becomes '?').
  std::string GetMessageUTF8() const;

  // Copies m_message into buffer: at most capacity - 1 characters and a
  // terminating zero; stores 0 through helpContext when it is not null.
  // Returns true, also when the text was cut. capacity must be at least 1.
  bool GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                       unsigned int* helpContext = nullptr) const override;

  // The complete message text.
  std::wstring m_message;

 private:
  unsigned int m_messageId = 0;
  std::uint32_t m_systemError = 0;
  Cause m_cause = Cause::None;
};

#endif
