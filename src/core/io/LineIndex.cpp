#include "io/LineIndex.h"

#include "io/TextFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

void ForEachLineBig(std::string_view text, const std::function<void(size_t)> &allocate,
                    const std::function<void(size_t, std::string_view)> &put, const Executor &executor,
                    const Progress &progress) {
  // The text is shared at line ends into parts of a few megabytes, at least one per thread; each
  // part counts its lines, then hands them out with their index. A cancel is looked at as each
  // part starts.
  constexpr size_t kPartBytes = size_t(1) << 23;
  const size_t parts = text.size() < (size_t(1) << 22) ? 1 : std::max(executor.Threads(), text.size() / kPartBytes);
  std::vector<size_t> from{0};
  for (size_t p = 1; p < parts; ++p) {
    const size_t lf = text.find('\n', std::max(from.back(), p * text.size() / parts));
    if (lf == std::string_view::npos)
      break;
    from.push_back(lf + 1);
  }
  from.push_back(text.size());
  const size_t n = from.size() - 1;
  std::vector<size_t> first(n + 1, 0);
  executor.ForEachChunkInOrder(
      n,
      [&](size_t p, std::string &) {
        progress.CheckCancelled();
        size_t count = 0;
        for (const char *c = text.data() + from[p], *end = text.data() + from[p + 1];
             (c = static_cast<const char *>(std::memchr(c, '\n', static_cast<size_t>(end - c)))) != nullptr; ++c)
          ++count;
        // A last line without line end counts.
        if (from[p + 1] > from[p] && text[from[p + 1] - 1] != '\n')
          ++count;
        first[p + 1] = count;
      },
      [](std::string_view) {});
  for (size_t p = 0; p < n; ++p)
    first[p + 1] += first[p];
  allocate(first[n]);
  executor.ForEachChunkInOrder(
      n,
      [&](size_t p, std::string &) {
        progress.CheckCancelled();
        const std::string_view part = text.substr(from[p], from[p + 1] - from[p]);
        size_t k = first[p];
        for (size_t pos = 0; pos < part.size();)
          put(k++, NextLine(part, pos));
      },
      [](std::string_view) {});
}

BigVector<std::string_view> SplitLinesBig(std::string_view text, const Executor &executor) {
  BigVector<std::string_view> lines;
  ForEachLineBig(
      text, [&](size_t count) { lines.resize(count); }, [&](size_t k, std::string_view line) { lines[k] = line; },
      executor);
  return lines;
}
