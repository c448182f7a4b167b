// How far a long operation has got, and whether the user wants it to stop: every long command and
// reader takes one. The window's shows a progress bar with a cancel button; the command line's
// shows nothing and never cancels.
#pragma once

#include <atomic>
#include <cstdint>

class Progress {
public:
  virtual ~Progress() = default;

  // done of total items finished (total 0: no measure). Called on the thread that runs the
  // operation, never on the threads it hands pieces to.
  virtual void Step(int64_t done, int64_t total) {
    (void)done;
    (void)total;
  }
  // True once the operation should stop. Any thread may ask, often: it must be cheap.
  virtual bool Cancelled() const { return false; }

  // Throws Cancelled (base/Errors.h) when the operation should stop.
  void CheckCancelled() const;
  // Step, then CheckCancelled: what a loop calls between items.
  void Advance(int64_t done, int64_t total) {
    Step(done, total);
    CheckCancelled();
  }

  // A progress that shows nothing and never cancels.
  static Progress &None();
};

// The cancel of another progress without its steps: for work done inside one step of a longer
// operation, whose own steps would make its bar jump back.
class CancelOnly : public Progress {
public:
  explicit CancelOnly(const Progress &outer) : FOuter(outer) {}
  bool Cancelled() const override { return FOuter.Cancelled(); }

private:
  const Progress &FOuter;
};

// A progress that can be cancelled from any thread (a button, a test), reporting its steps to
// nobody: the base of the window's.
class CancellableProgress : public Progress {
public:
  bool Cancelled() const override { return FCancelled.load(std::memory_order_relaxed); }
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
  void Reset() { FCancelled.store(false, std::memory_order_relaxed); }

private:
  std::atomic<bool> FCancelled{false};
};
