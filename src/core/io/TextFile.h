// The program's one way to read and write files: a file read whole or by blocks, its lines (LF or
// CR LF line ends), positions in a text, and the atomic replacement every writer goes through (a
// temporary file in the same folder renamed over the target once everything was written). Every
// failure throws FileError naming the file.
#pragma once

#include "io/BigBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// ---- reading ----

// The whole content of a file, read at once into memory put in place in one go (BigBuffer.h).
class FileContent {
public:
  explicit FileContent(const std::string &fileName);
  ~FileContent();
  FileContent(const FileContent &) = delete;
  FileContent &operator=(const FileContent &) = delete;
  std::string_view text() const { return {FData, FSize}; }

private:
  char *FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

// The whole content of a file as a string (FileContent, copied).
std::string ReadTextFile(const std::string &fileName);

// ---- lines ----

// A line given up to its LF (or to the end of the text), without the CR of a CR LF end.
inline std::string_view WithoutLineEnd(const char *begin, size_t len) {
  if (len > 0 && begin[len - 1] == '\r')
    --len;
  return {begin, len};
}

// The line of `text` that starts at `pos`, without its LF or CR LF; `pos` moves past its LF (to
// the end of the text for a last line without line end). A lone CR does not end a line. The one
// line splitter: every reader of lines cuts them here or, reading by blocks, by WithoutLineEnd.
inline std::string_view NextLine(std::string_view text, size_t &pos) {
  const char *const begin = text.data() + pos;
  const size_t left = text.size() - pos;
  const void *lf = std::memchr(begin, '\n', left);
  const size_t len = lf ? static_cast<size_t>(static_cast<const char *>(lf) - begin) : left;
  pos += lf ? len + 1 : len;
  return WithoutLineEnd(begin, len);
}

// The lines of a text as NextLine cuts them. A last line without line end counts; an empty text
// has no line. Views point into `text`.
template <typename Vector> Vector SplitLinesInto(std::string_view text) {
  Vector lines;
  size_t count = 0;
  for (const char *p = text.data(), *end = text.data() + text.size();
       (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++count;
  lines.reserve(count + 1);
  for (size_t pos = 0; pos < text.size();)
    lines.push_back(NextLine(text, pos));
  return lines;
}
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  return SplitLinesInto<std::vector<std::string_view>>(text);
}
// The same in memory put in place in one go, for the lines of a large file.
inline BigVector<std::string_view> SplitLinesBig(std::string_view text) {
  return SplitLinesInto<BigVector<std::string_view>>(text);
}

// The lines of a file, read block by block and cut as NextLine cuts them: for inputs too large to
// hold whole.
class LineReader {
public:
  explicit LineReader(const std::string &fileName, size_t blockSize = size_t(1) << 22);
  ~LineReader();
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;
  // The next line into `line` (its previous content replaced); false at the end of the file.
  bool Next(std::string &line);
  // Appends whole lines to `block`, line ends included, until at least `minBytes` were appended
  // or the file ends (a last line without line end counts); false when nothing was left.
  bool NextBlock(std::string &block, size_t minBytes);
  // Bytes of the file taken by the lines returned so far, and the file's size when opened (0 when
  // it has none, a pipe for instance): how far the reading has got.
  uint64_t Position() const { return FRead - (FEnd - FBegin); }
  uint64_t Size() const { return FSize; }

private:
  bool Fill();
  std::string FFileName;
  int FFd = -1;
  std::vector<char> FBuffer;
  size_t FBegin = 0, FEnd = 0;
  uint64_t FRead = 0, FSize = 0;
  bool FEof = false;
};

// ---- positions ----

// 1-based line and column (in bytes) of the byte at `offset` of `text`; an offset past the end is
// taken as the end.
struct TextPosition {
  int64_t line;
  int64_t column;
};
TextPosition PositionOf(std::string_view text, size_t offset);

// ---- writing ----

// Writes a file atomically. Lines end with CR LF. Commit() renames the temporary file over the
// target; a writer destroyed before Commit() removes its temporary file and leaves the target as
// it was.
class AtomicTextWriter {
public:
  explicit AtomicTextWriter(std::string fileName);
  ~AtomicTextWriter();
  AtomicTextWriter(const AtomicTextWriter &) = delete;
  AtomicTextWriter &operator=(const AtomicTextWriter &) = delete;

  void Write(std::string_view text);
  void WriteLine(std::string_view line) {
    Write(line);
    Write("\r\n");
  }
  void Commit();
  const std::string &fileName() const { return FFileName; }

private:
  void FlushBuffer();
  std::string FFileName;
  std::string FTempName;
  std::FILE *FFile = nullptr;
  std::string FBuffer;
  bool FCommitted = false;
};

// Writes `content` to fileName atomically.
void WriteTextFileAtomic(const std::string &fileName, std::string_view content);
