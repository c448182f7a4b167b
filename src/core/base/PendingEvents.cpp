/*
 * Holds one process-wide hook; ProcessPendingEvents calls it only when one is set.
 */
#include "base/PendingEvents.h"

namespace {
TPendingEventsHook &hook() {
  static TPendingEventsHook h;
  return h;
}
} // namespace

void SetPendingEventsHook(TPendingEventsHook h) { hook() = std::move(h); }

void ProcessPendingEvents(int64_t done, int64_t total) {
  if (hook())
    hook()(done, total);
}
