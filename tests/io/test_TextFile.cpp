// The I/O layer (io/TextFile.h) and the memory behind its large buffers (io/BigBuffer.h).
#include "io/TextFile.h"

#include "base/Errors.h"
#include "io/BigBuffer.h"
#include "io/LineIndex.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> Expected(const std::string &text) {
  std::vector<std::string> r;
  for (auto l : SplitLines(text))
    r.emplace_back(l);
  return r;
}

} // namespace

// Lines cut the same way whether the file is read whole or block by block: LF and CR LF ends, a
// lone CR kept, empty lines, a last line without end, lines longer than a block.
TEST(TextFile, LinesAsSplitLinesCutsThem) {
  TempDir dir;
  std::vector<std::string> texts = {"", "\n", "a", "a\n", "a\r\n", "a\r", "\r\n\r\n", "a\rb\nc", "x\n\ny\r\n"};
  std::mt19937 rnd(3);
  for (int n = 0; n < 20; ++n) {
    std::string t;
    const int lines = static_cast<int>(rnd() % 50);
    for (int k = 0; k < lines; ++k) {
      t.append(rnd() % 10 == 0 ? 5000 + rnd() % 9000 : rnd() % 120, static_cast<char>('a' + rnd() % 26));
      t += rnd() % 3 == 0 ? "\r\n" : "\n";
    }
    if (rnd() % 2)
      t += "end";
    texts.push_back(t);
  }
  // Texts large enough to be cut on several threads, the last ending without a line end, and one
  // whose only line end is its last byte.
  for (int n = 0; n < 3; ++n) {
    std::string t;
    while (t.size() < (size_t(5) << 20)) {
      t.append(rnd() % 200, static_cast<char>('a' + rnd() % 26));
      t += rnd() % 3 == 0 ? "\r\n" : rnd() % 7 == 0 ? "\r" : "\n";
    }
    texts.push_back(n == 2 ? t + "end" : t);
  }
  texts.push_back(std::string(size_t(5) << 20, 'x') + "\n");
  for (const auto &text : texts) {
    WriteFile(dir.file("f.txt"), text);
    const std::vector<std::string> expected = Expected(text);

    std::vector<std::string> got;
    LineReader reader(dir.file("f.txt"), 4096);
    for (std::string line; reader.Next(line);)
      got.push_back(line);
    ASSERT_EQ(got, expected);

    const FileContent whole(dir.file("f.txt"));
    ASSERT_EQ(whole.text(), text);
    got.clear();
    for (auto l : SplitLinesBig(whole.text()))
      got.emplace_back(l);
    ASSERT_EQ(got, expected);
  }
}

// How far the reading has got: the bytes of the lines returned, line ends included.
TEST(TextFile, LineReaderTellsHowFarItHasRead) {
  TempDir dir;
  const std::string text = "ab\r\ncde\n\nlast";
  WriteFile(dir.file("f.txt"), text);
  LineReader reader(dir.file("f.txt"), 4096);
  EXPECT_EQ(reader.Size(), text.size());
  EXPECT_EQ(reader.Position(), 0u);
  const uint64_t after[] = {4, 8, 9, 13};
  std::string line;
  for (uint64_t position : after) {
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(reader.Position(), position) << line;
  }
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.Position(), text.size());
}

TEST(TextFile, MissingFileNamesTheFile) {
  TempDir dir;
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0)
        FileContent f(dir.file("absent.txt"));
      else
        LineReader r(dir.file("absent.txt"));
      FAIL() << "no error";
    } catch (const FileError &e) {
      EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
    }
  }
}

TEST(BigBuffer, LargeVectorsHoldTheirContent) {
  BigVector<uint64_t> v(3'000'000);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = i * 7;
  v.push_back(1);
  uint64_t sum = 0;
  for (size_t i = 0; i + 1 < v.size(); ++i)
    sum += v[i] - i * 7;
  EXPECT_EQ(sum, 0u);
  EXPECT_EQ(v.back(), 1u);
}

// Every reader cuts lines the same way: NextLine on a text, LineReader on a file.
TEST(TextFile, NextLineCutsAsSplitLines) {
  const std::string text = "a\r\nb\n\r\n\rc\r\rd\r";
  std::vector<std::string_view> got;
  for (size_t pos = 0; pos < text.size();)
    got.push_back(NextLine(text, pos));
  EXPECT_EQ(got, (std::vector<std::string_view>{"a", "b", "", "\rc\r\rd"}));
  EXPECT_EQ(got, SplitLines(text));
}

TEST(TextFile, PositionsAreOneBasedLinesAndColumns) {
  const std::string text = "ab\ncd\r\n\nx";
  EXPECT_EQ(PositionOf(text, 0).line, 1);
  EXPECT_EQ(PositionOf(text, 0).column, 1);
  EXPECT_EQ(PositionOf(text, 2).column, 3);
  EXPECT_EQ(PositionOf(text, 3).line, 2);
  EXPECT_EQ(PositionOf(text, 3).column, 1);
  EXPECT_EQ(PositionOf(text, 8).line, 4);
  EXPECT_EQ(PositionOf(text, 8).column, 1);
  EXPECT_EQ(PositionOf(text, 100).line, 4);
  EXPECT_EQ(PositionOf(text, 100).column, 2);
}

TEST(TextFile, WholeFileAsAString) {
  TempDir dir;
  WriteFile(dir.file("f.txt"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(ReadTextFile(dir.file("f.txt")), std::string("a\0b\r\n", 5));
  EXPECT_THROW(ReadTextFile(dir.file("absent.txt")), FileError);
}

// The atomic writer: nothing is there before Commit, the target is replaced whole after it, and
// a writer dropped before Commit leaves no trace.
TEST(TextFile, AtomicReplacement) {
  TempDir dir;
  const std::string f = dir.file("f.txt");
  WriteFile(f, "ancien");
  {
    AtomicTextWriter w(f);
    w.WriteLine("nouveau");
    EXPECT_EQ(ReadFile(f), "ancien");
  }
  EXPECT_EQ(ReadFile(f), "ancien");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  WriteTextFileAtomic(f, "nouveau\r\n");
  EXPECT_EQ(ReadFile(f), "nouveau\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A writer killed half-way through a file of `bytes` bytes, in a child process.
void KilledWhileWriting(const std::string &file, size_t bytes) {
  const pid_t child = ::fork();
  if (child == 0) {
    AtomicTextWriter w(file);
    w.Write(std::string(bytes, 'x'));
    ::raise(SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// Both ways of making the temporary file: unnamed (O_TMPFILE) and named.
struct TemporaryKind {
  const char *what;
  bool unnamed;
};
constexpr TemporaryKind kTemporaryKinds[] = {{"unnamed temporary file", true}, {"named temporary file", false}};

class UnnamedTemporaryFiles {
public:
  explicit UnnamedTemporaryFiles(bool use) { UseUnnamedTemporaryFiles(use); }
  ~UnnamedTemporaryFiles() { UseUnnamedTemporaryFiles(true); }
};

} // namespace

// A writer killed before Commit leaves nothing that lasts: no file at all where the system gives
// unnamed temporary files; otherwise a hidden file that the next write in the folder removes. A
// temporary file whose writer is alive stays, and a name of 255 bytes takes a temporary file too.
TEST(TextFile, KilledWritersLeaveNothingBehind) {
  for (const TemporaryKind &kind : kTemporaryKinds) {
    SCOPED_TRACE(kind.what);
    const UnnamedTemporaryFiles use(kind.unnamed);
    TempDir dir;
    const std::string f = dir.file(std::string(255, 'n'));
    WriteTextFileAtomic(f, "ancien");
    KilledWhileWriting(f, size_t(4) << 20);
    EXPECT_EQ(ReadFile(f), "ancien");
    const std::vector<std::string> left = Names(dir.path());
    ASSERT_EQ(left.size(), kind.unnamed ? 1u : 2u);

    // A writer alive in another process holds its file: it stays.
    const std::string held = dir.file(".tessarel-HELD00");
    WriteFile(held, "en cours");
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      WriteTextFileAtomic(dir.file("autre.txt"), "autre");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".tessarel-HELD00", "autre.txt", std::string(255, 'n')}));
    ::close(fd);

    // Once released, the next write in the folder removes it, and the parts folder a GIS export
    // killed half-way left.
    fs::create_directory(dir.file(".tessarel-PARTS0"));
    WriteFile(dir.file(".tessarel-PARTS0/couche.shp"), std::string(100000, 'x'));
    WriteTextFileAtomic(f, "nouveau");
    EXPECT_EQ(ReadFile(f), "nouveau");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"autre.txt", std::string(255, 'n')}));
  }
}

// Replacing a file: through a symbolic link (the link stays), with the old file's permissions,
// never a file the user may not write (also as root: a file without any write bit), and straight
// into a pipe. Each for both kinds of temporary file.
TEST(TextFile, ReplacementKeepsLinksAndPermissions) {
  for (const TemporaryKind &kind : kTemporaryKinds) {
    SCOPED_TRACE(kind.what);
    const UnnamedTemporaryFiles use(kind.unnamed);
    TempDir dir;
    fs::create_directory(dir.file("vrai"));
    const std::string real = dir.file("vrai/cible.txt");
    WriteFile(real, "ancien");
    fs::create_symlink("vrai/cible.txt", dir.file("lien.txt"));
    fs::permissions(real, fs::perms(0640));
    WriteTextFileAtomic(dir.file("lien.txt"), "nouveau");
    EXPECT_TRUE(fs::is_symlink(dir.file("lien.txt")));
    EXPECT_EQ(ReadFile(real), "nouveau");
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    EXPECT_EQ(Names(dir.file("vrai")), std::vector<std::string>{"cible.txt"});

    // A link to a file not there yet creates it where the link points.
    fs::create_symlink("vrai/neuf.txt", dir.file("pendant.txt"));
    WriteTextFileAtomic(dir.file("pendant.txt"), "neuf");
    EXPECT_TRUE(fs::is_symlink(dir.file("pendant.txt")));
    EXPECT_EQ(ReadFile(dir.file("vrai/neuf.txt")), "neuf");

    // A new file gets the permissions of a file created by the user.
    const mode_t mask = ::umask(022);
    WriteTextFileAtomic(dir.file("nouveau.txt"), "x");
    ::umask(mask);
    EXPECT_EQ(fs::status(dir.file("nouveau.txt")).permissions(), fs::perms(0644));

    for (const auto mode : {fs::perms(0444), fs::perms(0400)}) {
      const std::string ro = dir.file("lecture-seule.txt");
      WriteFile(ro, "protégé");
      fs::permissions(ro, mode);
      try {
        WriteTextFileAtomic(ro, "remplacé");
        ADD_FAILURE() << "no error";
      } catch (const FileError &e) {
        EXPECT_EQ(e.fileName(), ro);
        EXPECT_NE(std::string(e.what()).find("Permission denied"), std::string::npos) << e.what();
      }
      EXPECT_EQ(ReadFile(ro), "protégé");
      EXPECT_EQ(fs::status(ro).permissions(), mode);
      fs::remove(ro);
    }

    // A pipe is written into, and stays a pipe.
    const std::string fifo = dir.file("tube");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    WriteTextFileAtomic(fifo, "par le tube\r\n");
    char received[64];
    const ssize_t n = ::read(readEnd, received, sizeof received);
    ::close(readEnd);
    EXPECT_EQ(std::string(received, n > 0 ? static_cast<size_t>(n) : 0), "par le tube\r\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

// /dev/zero, a device whose lines never end and a file larger than the memory available stop with
// an error naming the file, not an exhausted memory nor a read without end.
TEST(TextFile, ReadingStopsWhereMemoryEnds) {
  TempDir dir;
  const std::string huge = dir.file("enorme.txt");
  {
    // Sparse: it takes no room on the disk. Far past the memory available, which changes meanwhile.
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(
        ::ftruncate(fd, static_cast<off_t>(std::max<uint64_t>(uint64_t(1) << 40, 4 * uint64_t(MemoryForReading())))),
        0);
    ::close(fd);
  }
  auto AllLines = [](const std::string &file) {
    LineReader r(file, size_t(1) << 20);
    std::string line;
    while (r.Next(line)) {
    }
  };
  const struct {
    const char *what;
    std::string file;
    std::function<void()> read;
  } cases[] = {
      {"/dev/zero read whole", "/dev/zero", [] { FileContent c("/dev/zero"); }},
      {"/dev/zero by lines", "/dev/zero", [&] { AllLines("/dev/zero"); }},
      {"/dev/urandom by lines", "/dev/urandom", [&] { AllLines("/dev/urandom"); }},
      {"a file larger than the memory available", huge, [&] { FileContent c(huge); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read();
      ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
      EXPECT_EQ(e.fileName(), c.file);
      EXPECT_EQ(std::string(e.what()), "Mémoire insuffisante pour lire le fichier \"" + c.file + "\"");
    }
  }
  // A device that ends at once reads as an empty file.
  EXPECT_EQ(FileContent("/dev/null").text(), "");
}
