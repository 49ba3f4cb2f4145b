// orvan::COrvException: the exception of every error of the XML-RPC value
// model, encoding and client, and of an out-of-range byte index into HTTP
// content. It is thrown by value; its text is a localized message.
//
// An exception may own an inner exception, the one that caused it; copies
// are deep and share nothing. An object is used by one thread at a time.
//
// GetMessageId() names the situation by its message number, the same in
// every language, so that a program tells errors apart without reading
// their text:
//
//   catch (const orvan::COrvException& e) {
//     if (e.GetMessageId() == 13003) { /* no such member */ }
//   }
//
// GetMessage() gives the text wide; GetMessageUTF8() gives the same text in
// UTF-8, whatever the locale, and never passes through a code page.
#ifndef ORVNET_ERRORS_CORVEXCEPTION_H
#define ORVNET_ERRORS_CORVEXCEPTION_H

#include <exception>
#include <string>

#include "../OrvNetExport.h"

namespace orvan {

class ORVNET_API COrvException : public std::exception {
 public:
  // m_message is a copy of message; no inner exception; message number 0.
  explicit COrvException(const std::wstring& message);
  // The same, raised as message number messageId.
  COrvException(const std::wstring& message, unsigned int messageId);
  // Copies the message and, deeply, the whole inner chain.
  COrvException(const COrvException& other);
  // Makes this object a deep copy of other; a failed copy leaves it as it was.
  COrvException& operator=(const COrvException& other);
  // Destroys the inner exception, if any.
  ~COrvException() override;

  // "class " and the qualified name of the object's dynamic class.
  const char* what() const noexcept override;

  // The inner exception, or null; this object keeps ownership.
  virtual COrvException* GetInnerException() const;
  // m_message when it is not empty; otherwise what() widened byte by byte.
  virtual std::wstring GetMessage() const;
  // GetMessage(), then one blank and GetMessage() of each inner exception
  // down the chain.
  virtual std::wstring GetFullMessage() const;
  // GetMessage() in UTF-8, whatever the thread's locale (a wide character
  // that is no Unicode character becomes '?'). XMLRPCFault gives the
  // server's fault string as it was read.
  virtual std::string GetMessageUTF8() const;
  // Replaces the message; passing the object's own message changes nothing.
  virtual void SetMessage(const std::wstring& message);
  // The number of the message that the library raised this exception with
  // (the catalogs' number, as the README's table of messages lists them);
  // 0 for an exception that carries no message of the library's: a server's
  // fault (XMLRPCFault, whose fault code is the server's), or one that a
  // caller made with the one-argument constructor.
  unsigned int GetMessageId() const noexcept;

 protected:
  std::wstring m_message;                      // the text, as GetMessage() gives it
  COrvException* m_pInnerException = nullptr;  // owned; null without an inner exception
  unsigned int m_messageId = 0;                // GetMessageId()

 private:
  mutable std::string m_className;  // what()'s text, made on first use
};

}  // namespace orvan

#endif
