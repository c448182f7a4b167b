// Text files: read whole (LF or CR LF line ends), written through a temporary file in the same
// folder that replaces the target only once everything was written.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The whole content of a file; throws FileError naming the file when it cannot be read.
std::string ReadTextFile(const std::string &fileName);

// The lines of a text, without their LF or CR LF. A last line without line end counts; an empty
// text has no line. Views point into `text`.
std::vector<std::string_view> SplitLines(std::string_view text);

// Writes a file atomically. Lines end with CR LF. Commit() renames the temporary file over the
// target; a writer destroyed before Commit() removes its temporary file and leaves the target as
// it was. Every failure throws FileError naming the target file.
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
