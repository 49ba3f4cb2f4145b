// Raising errors by message number. Library-internal.
#ifndef ORVNET_FRAME_ERRORREPORTING_H
#define ORVNET_FRAME_ERRORREPORTING_H

#include <initializer_list>
#include <string>

#include "errors/GenericException.h"
#include "frame/MessageIds.h"
#include "platform/MessageFormat.h"
#include "platform/Types.h"

namespace orvan {

using orvplatform::MessageInsert;

// The text of message id in the current language; empty when the resources
// hold none.
std::wstring LoadMessageText(unsigned int id);

// Message id formatted with the given inserts (in the order and with the
// types of the message table).
std::wstring FormatMessageById(unsigned int id, std::initializer_list<MessageInsert> inserts);

// Raise message id as an orvan::COrvException, without or with inserts.
[[noreturn]] void ThrowMessage(unsigned int id);
[[noreturn]] void ThrowMessage(unsigned int id, std::initializer_list<MessageInsert> inserts);

// Throws a new GenericException carrying a copy of message, by pointer,
// raised as message number id (no system error, Cause::None).
[[noreturn]] void ThrowGenericException(unsigned int id, const std::wstring& message);
// Raises message 12811 with the description of the calling thread's last
// system error, as a GenericException with that error's code and cause:
// the one given, or else the one that the code names.
[[noreturn]] void ThrowLastSystemError();
[[noreturn]] void ThrowLastSystemError(GenericException::Cause cause);
// The cause that a transport error code names; Cause::Other for a code that
// names none.
GenericException::Cause CauseOfSystemError(orvplatform::DWORD code);
// E_OUTOFMEMORY: CMemoryException; anything else: COleException with hr.
[[noreturn]] void ThrowConversionError(orvplatform::HRESULT hr);

}  // namespace orvan

#endif
