// Marks what liborvplatform.so exports; everything else is hidden.
#ifndef ORVPLATFORM_EXPORT_H
#define ORVPLATFORM_EXPORT_H

// Gives a class or function default visibility: exported.
#define ORVPLATFORM_API __attribute__((visibility("default")))

#endif
