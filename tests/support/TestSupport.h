// Small helpers shared by the tests: a temporary folder and the journal's lines.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
public:
  TempDir();
  ~TempDir();
  const std::filesystem::path &path() const { return FPath; }
  std::string file(const std::string &name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

void WriteFile(const std::string &fileName, const std::string &content);
std::string ReadFile(const std::string &fileName);
// The journal's lines as held now.
std::vector<std::string> JournalLines();
// Empties the journal (each test starts with an empty one).
void ClearJournal();

// Runs TESSAREL_BIN/tessarel-cli with `args` (quoted by the caller as needed): its exit status,
// with its standard error in `err`.
int RunCli(const std::string &args, std::string &err);
// Shell quoting of one argument.
std::string Quoted(const std::string &s);
