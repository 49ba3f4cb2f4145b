// Marks what liborvutility.so exports; everything else is hidden.
#ifndef ORVUTILITY_EXPORT_H
#define ORVUTILITY_EXPORT_H

#define ORVUTILITY_API __attribute__((visibility("default")))

#endif
