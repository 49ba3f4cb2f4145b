/*
 * Defines both destructors out of line, which gives the classes' vtables one home.
 */
#include "utility/Observer.h"

namespace orvan::utility {

Observer::~Observer() = default;

Subject::~Subject() = default;

}  // namespace orvan::utility
