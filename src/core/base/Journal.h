// The one process-wide journal. Windows are views on it; lines logged with no window open
// (command line, tests) behave the same.
//
// Any thread may log: each call takes the journal whole (one lock), and listeners are called on
// the thread that logs, under that lock, in the order of the lines. A command's lines come from
// the thread that runs it; the threads an executor starts never log (base/Parallel.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Journal {
public:
  using Listener = std::function<void(const std::string &line)>;

  static Journal &Instance();

  // Appends a line, drops the oldest one while the selected line lies past 5000, selects the
  // newest line.
  void Append(std::string line);
  // The same as `count` calls of Append, line i written by make(i, line) into an empty `line`, i
  // going up from its first value by one. Only the lines that the journal will still hold after
  // the batch, or that a listener reads, are written: the others are counted as appended and
  // dropped without being made.
  template <typename Make> void AppendMany(int64_t count, Make &&make) {
    if (Silenced())
      return;
    std::lock_guard<std::recursive_mutex> lock(FLock);
    const int64_t kept = PlanBatch(count);
    const int64_t first = FReaders > 0 ? 0 : count - kept;
    std::string line;
    for (int64_t i = first; i < count; ++i) {
      line.clear();
      make(i, line);
      for (auto &l : FListeners)
        if (l.needsText)
          l.call(line);
      if (i >= count - kept)
        FLines.push_back(line);
    }
    for (auto &l : FListeners)
      if (!l.needsText && count > 0)
        l.call(FLines.back());
  }
  int64_t Count() const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return static_cast<int64_t>(FLines.size());
  }
  // A copy: another thread may drop the line meanwhile.
  std::string Line(int64_t i) const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FLines[static_cast<size_t>(i)];
  }
  // -1 when no line is selected.
  int64_t SelectedIndex() const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FSelected;
  }
  // The user selected a line by hand (-1: none).
  void SetSelectedIndex(int64_t i) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FSelected = i;
  }
  // Lines appended and lines dropped since the start, for views that catch up later.
  uint64_t Appended() const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FAppended;
  }
  uint64_t Dropped() const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FDropped;
  }

  // Every line, as held, each ended by CR LF; replaces the file atomically.
  void SaveToFile(const std::string &fileName) const;
  // Starts afresh (tests).
  void Clear();

  // Called with every line as logged, before the cap drops anything. Returns an id for removal.
  // A listener that does not read the text (needsText false) is called once per batch of
  // AppendMany, with its last line.
  int AddListener(Listener l, bool needsText = true);
  void RemoveListener(int id);

  // A warning about what a reader found in a file: appended as a line, then given to the warning
  // listeners (the command line writes it on standard error).
  void Warn(std::string line);
  int AddWarningListener(Listener l);

  // True while a JournalSilence lives on this thread: its lines are dropped.
  static bool Silenced();

private:
  mutable std::recursive_mutex FLock;
  std::deque<std::string> FLines;
  int64_t FSelected = -1;
  uint64_t FAppended = 0;
  uint64_t FDropped = 0;
  // Drops and counts as `count` appends would; returns how many of the batch's last lines stay.
  int64_t PlanBatch(int64_t count);
  struct Entry {
    int id;
    Listener call;
    bool needsText;
  };
  std::vector<Entry> FListeners;
  int FReaders = 0; // listeners that read the text
  std::vector<std::pair<int, Listener>> FWarningListeners;
  int FNextListener = 1;
};

// While one lives, the lines its thread logs are dropped: for work that makes again what a command
// made and logged already (an undo rebuilding the polygons of a structure).
class JournalSilence {
public:
  JournalSilence();
  ~JournalSilence();
  JournalSilence(const JournalSilence &) = delete;
  JournalSilence &operator=(const JournalSilence &) = delete;
};

void AfficherMessage(const std::string &Msg);
// Journal::Warn.
void AfficherAvertissement(const std::string &Msg);

// The numbers of a file that a reader could not read (they keep the reader's default), counted in
// its loop and reported once, as a warning naming the file: "Fichier "f" : 12000 coordonnées
// illisibles (virgule décimale ?)", the question when one of them holds a comma (`what`: the
// singular of what was counted).
class UnreadNumbers {
public:
  void Note(std::string_view text) {
    ++FCount;
    FComma = FComma || text.find(',') != std::string_view::npos;
  }
  int64_t Count() const { return FCount; }
  // Counts those of another part of the same file.
  void Add(const UnreadNumbers &o) {
    FCount += o.FCount;
    FComma = FComma || o.FComma;
  }
  // Nothing when every number was read.
  void Warn(const std::string &fileName, const char *what = "coordonnée") const;

private:
  int64_t FCount = 0;
  bool FComma = false;
};

// The warning of a reader that found nothing in a file that is not empty: "Fichier "f" : aucun
// polygone lu" (`nothing`: "aucun polygone lu", "aucune zone lue", ...).
void WarnNothingRead(const std::string &fileName, const char *nothing);
