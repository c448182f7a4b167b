// The program's one way to read and write files: a file read whole or by blocks, its lines (LF or
// CR LF line ends), positions in a text, and the atomic replacement every writer goes through (a
// temporary file in the same folder renamed over the target once everything was written). Every
// failure throws FileError naming the file.
//
// Memory: a file is read into memory only as far as the system has memory available for it
// (MemoryForReading); past that, or when an allocation fails, reading stops with a FileError
// naming the file ("Mémoire insuffisante pour lire le fichier"). A character device other than a
// terminal (/dev/zero, /dev/urandom) is no file that ends: at most kDeviceReadLimit bytes are read
// from it, whole or by lines.
#pragma once

#include "io/BigBuffer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---- reading ----

// The whole content of a file, read at once into memory put in place in one go (BigBuffer.h).
constexpr size_t kDeviceReadLimit = size_t(64) << 20;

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

// The memory the system has available now (MemAvailable, within the process's limits on its
// address space and data): the most a file read whole, or one line, may take.
size_t MemoryForReading();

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
  // A character device that is not a terminal: read up to kDeviceReadLimit.
  bool FDevice = false;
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

// Writes a file atomically. Lines end with CR LF. Commit() puts the complete file in place of the
// target in one rename, its data and the rename on the disk (fsync of the file, then of its
// folder); a writer destroyed before Commit() leaves the target as it was.
//
// The target is the file a symbolic link points to (the link stays); an existing target keeps its
// permissions (and its owner where the system allows), and one the user may not write is refused
// ("Permission denied") before anything is written: as root, which the system lets write anything,
// a file without any write permission bit counts as one the user may not write. A target that is
// a device or a pipe (/dev/null, /dev/stdout) is written straight to, with nothing to replace.
//
// The temporary file has no name while it is written where the system offers that (Linux
// O_TMPFILE), so that a killed process leaves nothing behind; it gets one only for the rename.
// Elsewhere it is named ".tessarel-" and six characters, whatever the target's name (a name of 255
// bytes stays legal). Every such file, and the GIS export's parts folder of that name, is locked
// by its writer (flock): one that nobody holds is a leftover of a writer that was killed, and each
// successful Commit() removes the leftovers of its folder.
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
  void WriteAll(const char *data, size_t size);
  std::string FFileName;
  // The folder of the target and the target's name in it, the temporary file's name there ("" while
  // it has none).
  int FDirFd = -1;
  std::string FFolder;
  std::string FTargetName;
  std::string FTempName;
  int FFd = -1;
  bool FDirect = false;
  std::string FBuffer;
  // Bytes written to the file, and those of them the disk was asked to start on.
  uint64_t FWritten = 0, FSentToDisk = 0;
  bool FCommitted = false;
};

// Writes `content` to fileName atomically.
void WriteTextFileAtomic(const std::string &fileName, std::string_view content);

// ---- the pieces of a replacement, for writers of several files (GIS layers) ----

// The file a path designates once its symbolic links are followed (a link to nothing yet: where it
// points); throws FileError naming fileName for a loop of links.
std::string FollowLinks(const std::string &fileName);
// Throws FileError ("Permission denied") naming fileName when the existing regular file `path`
// may not be replaced by the user (the rule of AtomicTextWriter); nothing when there is none.
void RequireReplaceable(const std::string &fileName, const std::string &path);
// Gives the file open as fd the permissions (and, where allowed, the owner) of `path`, when it
// exists.
void KeepPermissions(int fd, const std::string &path);
// A new hidden folder ".tessarel-XXXXXX" in `folder`, locked: its path, and a descriptor holding
// the lock (to close once the folder is gone). Throws FileError naming fileName.
int CreateLockedTemporaryFolder(const std::string &folder, const std::string &fileName, std::string &path);
// Removes the temporary files and folders of `folder` that no writer holds: leftovers of writers
// that were killed. A parts folder holding kPartsCompleteMarker was killed while moving its
// complete parts in place: the parts it still holds are moved in place first.
void RemoveLeftoverTemporaries(const std::string &folder);
inline constexpr const char *kPartsCompleteMarker = ".tessarel-complete";
// Where the system offers unnamed temporary files, false makes the writers use named ones
// (tests of that path).
void UseUnnamedTemporaryFiles(bool use);
