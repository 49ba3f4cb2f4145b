// Marks the classes and functions that liborvnet.so exports. Everything else
// in the library is hidden (the build sets hidden visibility by default).
#ifndef ORVNET_EXPORT_H
#define ORVNET_EXPORT_H

// Gives a class or function default visibility: exported.
#define ORVNET_API __attribute__((visibility("default")))

#endif
