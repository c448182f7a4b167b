/*
 * Implements the process-wide journal. Every call holds one recursive lock. Listeners see a line
 * before it is stored, and the oldest lines are then dropped by the cap. The appended and dropped
 * counters let views catch up later. A thread-local count of live JournalSilence objects mutes a
 * single thread. PlanBatch replays Append's cap on counts alone, so AppendMany only makes the
 * lines that will stay or that a listener reads.
 */
#include "base/Journal.h"

#include "base/Format.h"
#include "io/TextFile.h"

#include <algorithm>

namespace {
// One per live JournalSilence on this thread, so nested silences stack and the thread speaks again
// only when the last one dies.
thread_local int tSilences = 0;
} // namespace

bool Journal::Silenced() { return tSilences > 0; }

JournalSilence::JournalSilence() { ++tSilences; }

JournalSilence::~JournalSilence() { --tSilences; }

Journal &Journal::Instance() {
  static Journal j;
  return j;
}

void Journal::Append(std::string line) {
  if (Silenced())
    return;
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Listeners run on the logging thread with the lock held. A listener that logs again re-enters,
  // which works because the mutex is recursive.
  for (auto &l : FListeners)
    l.call(line);
  FLines.push_back(std::move(line));
  ++FAppended;
  // The test is on the selected line, not on the count: the list settles at 5002 lines.
  if (FSelected > 5000) {
    FLines.pop_front();
    ++FDropped;
  }
  // The newest line becomes selected on every append, replacing any selection made by hand.
  FSelected = static_cast<int64_t>(FLines.size()) - 1;
}

void Journal::SaveToFile(const std::string &fileName) const {
  // The lock keeps other threads from appending or dropping lines while they are written.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  AtomicTextWriter w(fileName);
  for (const auto &l : FLines)
    w.WriteLine(l);
  w.Commit();
}

void Journal::Clear() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Counted as dropped, so views that catch up from the counters see the lines go.
  FDropped += FLines.size();
  FLines.clear();
  FSelected = -1;
}

// Called only from AppendMany, with the lock already held. Example: 5002 lines held, 5001
// selected, count 3: each step drops one, so dropped is 3 and kept is 3. The loop below then pops
// 3 old lines, leaving 4999 before the batch's 3 are pushed.
int64_t Journal::PlanBatch(int64_t count) {
  // Append's rule, played on the counts alone.
  int64_t size = static_cast<int64_t>(FLines.size()), selected = FSelected, dropped = 0;
  for (int64_t i = 0; i < count; ++i) {
    ++size;
    if (selected > 5000) {
      --size;
      ++dropped;
    }
    selected = size - 1;
  }
  // When the batch outgrows what the journal keeps, only its last `size` lines stay.
  const int64_t kept = std::min(count, size);
  // The oldest lines go first: those held before the batch, then the batch's first ones.
  for (int64_t old = static_cast<int64_t>(FLines.size()); old > size - kept; --old)
    FLines.pop_front();
  FAppended += static_cast<uint64_t>(count);
  FDropped += static_cast<uint64_t>(dropped);
  // An empty batch leaves the selection as it was, even a selection made by hand.
  FSelected = count > 0 ? size - 1 : FSelected;
  return kept;
}

int Journal::AddListener(Listener l, bool needsText) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FListeners.push_back({FNextListener, std::move(l), needsText});
  // AppendMany makes every line of a batch only while this count is above zero.
  FReaders += needsText ? 1 : 0;
  return FNextListener++;
}

void Journal::RemoveListener(int id) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Ids come from one sequence shared with the warning listeners, so this id can match in at most
  // one of the two lists. An unknown id changes nothing.
  std::erase_if(FListeners, [&](const Entry &e) {
    if (e.id != id)
      return false;
    FReaders -= e.needsText ? 1 : 0;
    return true;
  });
  std::erase_if(FWarningListeners, [id](const auto &p) { return p.first == id; });
}

void Journal::Warn(std::string line) {
  if (Silenced())
    return;
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Append takes the lock again on the same thread. The warning listeners then see the line after
  // it was stored and after the plain listeners had it.
  Append(line);
  for (auto &l : FWarningListeners)
    l.second(line);
}

int Journal::AddWarningListener(Listener l) {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  FWarningListeners.emplace_back(FNextListener, std::move(l));
  return FNextListener++;
}

void AfficherMessage(const std::string &Msg) { Journal::Instance().Append(Msg); }

void AfficherAvertissement(const std::string &Msg) { Journal::Instance().Warn(Msg); }

void UnreadNumbers::Warn(const std::string &fileName, const char *what) const {
  if (FCount == 0)
    return;
  // The same suffix goes on both the counted word and "illisible": 1 gives "coordonnée illisible",
  // 12000 gives "coordonnées illisibles".
  const char *plural = FCount > 1 ? "s" : "";
  AfficherAvertissement(Format("Fichier \"%s\" : %d %s%s illisible%s%s",
                               {fileName, FCount, what, plural, plural, FComma ? " (virgule décimale ?)" : ""}));
}

void WarnNothingRead(const std::string &fileName, const char *nothing) {
  AfficherAvertissement(Format("Fichier \"%s\" : %s", {fileName, nothing}));
}
