// A minimal observer pattern: a Subject notifies its Observers through
// Update.
#ifndef ORVUTILITY_OBSERVER_H
#define ORVUTILITY_OBSERVER_H

#include "utility/UtilityExport.h"

namespace orvan::utility {

class Subject;

class ORVUTILITY_API Observer {
 public:
  virtual ~Observer();
  virtual void Update(Subject* subject) = 0;

 protected:
  Observer() = default;
};

class ORVUTILITY_API Subject {
 public:
  virtual ~Subject();
};

}  // namespace orvan::utility

#endif
