// GenericException: a failed system call of the HTTP transport.
//
// It is thrown as a pointer to a heap object with the auto-delete flag set.
// The catcher owns the object and releases it with Delete(); it can be caught
// as GenericException*, CException*, CObject* or void*.
//
//   try { client->SendRequest(response, request); }
//   catch (GenericException* e) { report(e->m_message); e->Delete(); }
#ifndef ORVNET_ERRORS_GENERICEXCEPTION_H
#define ORVNET_ERRORS_GENERICEXCEPTION_H

#include <string>

#include "OrvNetExport.h"
#include "platform/CException.h"

class ORVNET_API GenericException : public CException {
 public:
  GenericException();
  ~GenericException() override;

  // Copies m_message into buffer: at most capacity - 1 characters and a
  // terminating zero; stores 0 through helpContext when it is not null.
  // Returns true, also when the text was cut. capacity must be at least 1.
  bool GetErrorMessage(wchar_t* buffer, unsigned int capacity,
                       unsigned int* helpContext = nullptr) const override;

  // The complete message text.
  std::wstring m_message;
};

#endif
