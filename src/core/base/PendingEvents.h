// Long loops call ProcessPendingEvents between items. The window sets the hook to process its
// events and advance its progress bar; the command line leaves it empty.
#pragma once

#include <cstdint>
#include <functional>

using TPendingEventsHook = std::function<void(int64_t done, int64_t total)>;

void SetPendingEventsHook(TPendingEventsHook hook);
// done of total items finished (total 0: no measure of progress).
void ProcessPendingEvents(int64_t done = 0, int64_t total = 0);
