// The lines of a large text cut on the executor's threads, as NextLine (io/TextFile.h) cuts them.
// Apart from the rest of the I/O layer, which the conversion library compiles in: only these take
// an executor.
#pragma once

#include "base/Parallel.h"
#include "base/Progress.h"
#include "io/BigBuffer.h"

#include <functional>
#include <string_view>

// The lines of `text` (the same as SplitLinesInto gives) in memory put in place in one go. Views
// point into `text`.
BigVector<std::string_view> SplitLinesBig(std::string_view text, const Executor &executor = Executor());
// The same lines, each handed to put(k, line), k its index, on the executor's threads (the lines of
// one part of the text on one thread, in order): for arrays of some other item per line, made
// without an index of lines first. allocate(count) comes first, once, on the caller's thread.
// Throws Cancelled when progress asks to stop (it is asked every few megabytes, from any thread).
void ForEachLineBig(std::string_view text, const std::function<void(size_t)> &allocate,
                    const std::function<void(size_t, std::string_view)> &put, const Executor &executor = Executor(),
                    const Progress &progress = Progress::None());
