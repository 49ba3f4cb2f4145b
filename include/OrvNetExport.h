// Marks the classes and functions that liborvnet.so exports. Everything else
// in the library is hidden (the build sets hidden visibility by default).
#ifndef ORVNET_EXPORT_H
#define ORVNET_EXPORT_H

#define ORVNET_API __attribute__((visibility("default")))

#endif
