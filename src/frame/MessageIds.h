// The numbers of the library's messages live in the public header, which
// callers compare GetMessageId() with. Library-internal.
#ifndef ORVNET_FRAME_MESSAGEIDS_H
#define ORVNET_FRAME_MESSAGEIDS_H

#include "errors/MessageIds.h"

#endif
