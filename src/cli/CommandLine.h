// The command line's grammar: the program's options and every step with its plain arguments and
// options, declared in tables and checked in one place, before any step runs.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class Workspace;

// What a word of the command line must be, and whether it names a file that a step reads or
// writes (a journal may not be one of those).
enum class ValueKind {
  Text,     // any word but the empty one
  Distance, // a finite number >= 0
  Positive, // a finite number > 0
  Whole,    // a whole number >= 0
  Input,    // a file that is read
  Output,   // a file that is written
  Folder,   // a folder whose files are read or written (see StepSpec::otherFiles)
  Flag,     // an option without a value: given or not
};

// A plain argument ("FILE") or an option ("--csv" with its value "OUT").
struct ValueSpec {
  std::string name;
  ValueKind kind;
  std::string meta = {};                 // an option's value as the help names it
  std::string help = {};                 // the program's options only: their line in the help
  std::vector<std::string> choices = {}; // when not empty, the only words the value may be
};

// The words given to one step (or to the program), checked against their declaration.
struct StepArgs {
  std::vector<std::string> plain;
  std::map<std::string, std::string> options; // the last value given to each option
  // The option's value, or "" when it was not given.
  std::string Option(const std::string &name) const;
  // Whether the option was given (a flag, or an option with its value).
  bool Has(const std::string &name) const { return options.count(name) > 0; }
  // A number option's value, or `absent` when it was not given.
  double Number(const std::string &name, double absent) const;
};

// The value of a word checked as a number (a plain argument of kind Distance or Positive).
double NumberOf(const std::string &word);

// A file that a step reads or writes.
struct FileUse {
  std::string path;
  bool writes;
};

// One step: adding a step to the command line is adding one of these to the table.
struct StepSpec {
  std::string name;
  std::vector<ValueSpec> plain;
  std::vector<ValueSpec> options;
  std::string help;
  std::function<void(Workspace &, const StepArgs &)> run;
  // The files it reads or writes beyond those its values name: inside a folder it is given (it may
  // throw when the folder cannot be listed), beside a file it is given (the parts of a GIS layer).
  std::function<std::vector<FileUse>(const StepArgs &)> otherFiles = {};
  // What the values must be together, or one of them beyond its kind: throws UsageError, before
  // any step runs.
  std::function<void(const StepArgs &)> check = {};
};

struct StepCall {
  const StepSpec *step;
  StepArgs args;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  StepArgs options; // the program's own options
  std::vector<StepCall> calls;
};

// A command line that does not follow the tables; the message says what is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program: its options (given before the first step) and its steps. The journal option names
// the file every journal line goes to, which may be none of the files that a step reads or writes.
struct ProgramSpec {
  std::string name;
  std::string about;  // the help's lines between the usage line and the options
  std::string footer; // the help's lines after the steps
  std::vector<ValueSpec> options;
  std::string journalOption;
  std::vector<StepSpec> steps;
};

// Reads the words after the program name. Throws UsageError at the first word that does not fit.
CommandLine ParseCommandLine(const std::vector<std::string> &words, const ProgramSpec &program);

// The help, with one line per option and per step.
std::string UsageText(const ProgramSpec &program);

// True when both paths name the same file ("./a.txt" and "a.txt", a link and its target).
bool SameFile(const std::string &a, const std::string &b);
