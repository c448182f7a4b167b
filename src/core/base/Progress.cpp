/*
 * The throw on cancel and one shared static progress that does nothing.
 */
#include "base/Progress.h"

#include "base/Errors.h"

void Progress::CheckCancelled() const {
  // The global qualifier names the error type, not the member function.
  if (Cancelled())
    throw ::Cancelled();
}

Progress &Progress::None() {
  static Progress none;
  return none;
}
