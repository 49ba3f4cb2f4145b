// Marks what liborvplatform.so exports; everything else is hidden.
#ifndef ORVPLATFORM_EXPORT_H
#define ORVPLATFORM_EXPORT_H

#define ORVPLATFORM_API __attribute__((visibility("default")))

#endif
