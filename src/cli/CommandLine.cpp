/*
 * Parses the words in two passes over the same index: program options until the first word without
 * a leading dash (help or version returns at once), then each step's name, its plain arguments in
 * declared order and its "--" options, then its own check. Once all steps are read, the journal
 * file is compared with every file any step names or lists, so every usage error comes before any
 * step runs. UsageText lays out the help from the same tables, and SameFile decides path identity
 * for the journal check.
 */
#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool IsHelp(const std::string &w) { return w == "-h" || w == "--help"; }
bool IsVersion(const std::string &w) { return w == "--version"; }

// Every word that starts with "--" is an option: it is never taken as a file name or a value.
bool IsOption(const std::string &w) { return w.starts_with("--"); }

// Only these kinds name paths that CheckJournal compares with the journal; Text, numbers and Flag
// never do.
bool NamesFile(ValueKind k) { return k == ValueKind::Input || k == ValueKind::Output || k == ValueKind::Folder; }

// Linear search that returns the first spec with that exact name, or nullptr when none matches.
const ValueSpec *Find(const std::vector<ValueSpec> &specs, const std::string &name) {
  for (const auto &s : specs)
    if (s.name == name)
      return &s;
  return nullptr;
}

// The whole word must parse: "1.5x" stops before the end and fails, a leading space or '+' fails
// in from_chars, and "inf" or "nan" parse but fail isfinite.
bool ParseFinite(const std::string &s, double &v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// Checks one value; `what` names it in the message ("--tolerance", "ways FILE"). An empty word is
// no value, whatever its kind: an option given "" would otherwise be silently left out.
void CheckValue(const ValueSpec &spec, const std::string &what, const std::string &value) {
  if (value.empty())
    throw UsageError(what + " needs a value");
  // Choices are checked before the kind; with choices {"polygons","zones"} and value "lines" the
  // message reads: --what takes polygons or zones, not "lines".
  if (!spec.choices.empty() && std::find(spec.choices.begin(), spec.choices.end(), value) == spec.choices.end()) {
    std::string list;
    for (const auto &c : spec.choices)
      list += (list.empty() ? "" : " or ") + c;
    throw UsageError(what + " takes " + list + ", not \"" + value + "\"");
  }
  double v = 0;
  // Text, Input, Output and Folder need nothing beyond being non-empty; Flag never reaches this
  // point because ReadOption stores flags without a value.
  switch (spec.kind) {
  case ValueKind::Distance:
    if (!ParseFinite(value, v) || v < 0)
      throw UsageError(what + " takes a finite number >= 0, not \"" + value + "\"");
    break;
  case ValueKind::Positive:
    if (!ParseFinite(value, v) || v <= 0)
      throw UsageError(what + " takes a finite number > 0, not \"" + value + "\"");
    break;
  // Parsed as int64_t, so "1.5" stops at the dot and fails, "-3" parses but fails n < 0, and a
  // number beyond int64_t range fails with result_out_of_range.
  case ValueKind::Whole: {
    int64_t n = 0;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n < 0)
      throw UsageError(what + " takes a whole number, not \"" + value + "\"");
    break;
  }
  default:
    break;
  }
}

// The message for an option word that `step` (empty: the program, before the first step) does not
// take.
std::string NotHere(const std::string &w, const ProgramSpec &program, const std::string &step) {
  // A program option, help or version seen after a step gets its own message, e.g. "--tolerance
  // goes before the first step (found after calculate)"; otherwise the first step that declares
  // the option is named as a hint.
  if (!step.empty() && (IsHelp(w) || IsVersion(w) || Find(program.options, w)))
    return w + " goes before the first step (found after " + step + ")";
  const std::string message = step.empty() ? "unknown option " + w : step + " has no option " + w;
  for (const auto &s : program.steps)
    if (Find(s.options, w))
      return message + " (an option of " + s.name + ")";
  return message;
}

// Reads the option at words[i] and its value into `args`; `step` is empty for the program's options.
void ReadOption(const std::vector<std::string> &words, size_t &i, const std::vector<ValueSpec> &specs,
                const ProgramSpec &program, const std::string &step, StepArgs &args) {
  // On return, i points past the option and its value; words[i] must be a "--" word when called.
  const std::string &w = words[i];
  const ValueSpec *spec = Find(specs, w);
  // A step's name is passed as `step`, so an option of the wrong step or of the program is
  // reported by NotHere rather than a plain error.
  if (!spec)
    throw UsageError(NotHere(w, program, step));
  // A flag is stored with an empty value, so Has is true while Option returns "".
  if (spec->kind == ValueKind::Flag) {
    args.options[w] = "";
    ++i;
    return;
  }
  // A value may never start with "--", since such a word is always read as the next option; a
  // single-dash word such as "-5" is taken as a value and then rejected by its kind.
  if (i + 1 >= words.size() || IsOption(words[i + 1]))
    throw UsageError(w + " needs a value");
  CheckValue(*spec, w, words[i + 1]);
  // A repeated option overwrites the earlier value, so the last one given wins.
  args.options[w] = words[i + 1];
  i += 2;
}

// Throws when the journal is one of the files or folders that `call` reads or writes.
void CheckJournal(const std::string &option, const std::string &journal, const StepCall &call) {
  // Each path is compared with SameFile, so "./j.txt" and "j.txt" count as one file even when
  // neither exists yet.
  const std::string &step = call.step->name;
  auto check = [&](const std::string &path, ValueKind kind) {
    if (!SameFile(journal, path))
      return;
    const char *what = kind == ValueKind::Input    ? " reads that file"
                       : kind == ValueKind::Output ? " writes that file"
                                                   : " works in that folder";
    throw UsageError(option + " \"" + journal + "\": " + step + what);
  };
  // Plain values line up with their declarations by index, as ParseCommandLine pushed them in that
  // order.
  for (size_t k = 0; k < call.step->plain.size(); ++k)
    if (NamesFile(call.step->plain[k].kind))
      check(call.args.plain[k], call.step->plain[k].kind);
  // Every stored option name was found in this step's options by ReadOption, so Find returns a
  // spec here.
  for (const auto &[name, value] : call.args.options)
    if (const ValueSpec *spec = Find(call.step->options, name); NamesFile(spec->kind))
      check(value, spec->kind);
  // Steps without otherFiles are checked only through their declared values.
  if (!call.step->otherFiles)
    return;
  std::vector<FileUse> files;
  try {
    files = call.step->otherFiles(call.args);
  } catch (const std::exception &) {
    // A folder that cannot be listed fails when its step runs.
  }
  for (const FileUse &f : files)
    check(f.path, f.writes ? ValueKind::Output : ValueKind::Input);
}

// For example, a step "check" with options --report FILE and --near M gives "check [--report FILE]
// [--near M]"; flags show no meta.
std::string Synopsis(const StepSpec &s) {
  std::string text = s.name;
  for (const auto &p : s.plain)
    text += " " + p.name;
  for (const auto &o : s.options)
    text += " [" + o.name + (o.kind == ValueKind::Flag ? "" : " " + o.meta) + "]";
  return text;
}

// One help line: `left` in a column of `width`, or on a line of its own when it does not fit.
std::string HelpLine(const std::string &left, size_t width, const std::string &right) {
  // With width 17, "--tolerance M" (13 chars) is padded to 17 so the help starts at column 19; a
  // left part of 16 or more goes on its own line and the help is indented width + 2 spaces,
  // landing in that same column.
  if (left.size() + 2 > width)
    return "  " + left + "\n" + std::string(width + 2, ' ') + right + "\n";
  return "  " + left + std::string(width - left.size(), ' ') + right + "\n";
}

} // namespace

// Returns "" when the option was not given.
std::string StepArgs::Option(const std::string &name) const {
  const auto it = options.find(name);
  return it == options.end() ? std::string() : it->second;
}

// The stored word was already checked by CheckValue, so NumberOf converts it without error
// handling.
double StepArgs::Number(const std::string &name, double absent) const {
  const auto it = options.find(name);
  return it == options.end() ? absent : NumberOf(it->second);
}

// Parse errors are ignored: a word that does not start with a number leaves v at 0, so only
// checked words should come here.
double NumberOf(const std::string &word) {
  double v = 0;
  std::from_chars(word.data(), word.data() + word.size(), v);
  return v;
}

CommandLine ParseCommandLine(const std::vector<std::string> &words, const ProgramSpec &program) {
  CommandLine cl;
  size_t i = 0;
  // Only words starting with "-" count as program options; a single-dash word other than "-h"
  // reaches ReadOption, is not found and gives "unknown option".
  while (i < words.size() && words[i].starts_with("-")) {
    if (IsHelp(words[i])) {
      cl.help = true;
      return cl;
    }
    if (IsVersion(words[i])) {
      cl.version = true;
      return cl;
    }
    ReadOption(words, i, program.options, program, "", cl.options);
  }
  // Options alone, or an empty command line, are a usage error.
  if (i >= words.size())
    throw UsageError("no step given");
  while (i < words.size()) {
    const std::string &name = words[i];
    // This cannot happen on the first pass, since the first loop stopped at a word without a dash,
    // so calls.back() always exists here; it catches a dash word left after a step's options, such
    // as "-x".
    if (name.starts_with("-"))
      throw UsageError(NotHere(name, program, cl.calls.back().step->name));
    const StepSpec *step = nullptr;
    for (const auto &s : program.steps)
      if (s.name == name)
        step = &s;
    if (!step)
      throw UsageError("unknown step " + name);
    ++i;
    StepCall call{step, {}};
    // Each plain argument must be present and not a "--" word, e.g. "ways" followed directly by
    // "--csv" gives "ways needs FILE".
    for (const auto &p : step->plain) {
      if (i >= words.size() || IsOption(words[i]))
        throw UsageError(name + " needs " + p.name);
      // The message names the step and the argument, e.g. "ways FILE needs a value".
      CheckValue(p, name + " " + p.name, words[i]);
      call.args.plain.push_back(words[i++]);
    }
    while (i < words.size() && IsOption(words[i]))
      ReadOption(words, i, step->options, program, name, call.args);
    // The step's own cross-checks run while parsing, so a bad combination stops the run before any
    // step executes.
    if (step->check)
      step->check(call.args);
    cl.calls.push_back(std::move(call));
  }
  // Checked only after every step is parsed, so a journal clashing with any step fails the whole
  // command line.
  if (const std::string journal = cl.options.Option(program.journalOption); !journal.empty())
    for (const auto &call : cl.calls)
      CheckJournal(program.journalOption, journal, call);
  return cl;
}

// The usage line lists every program option with its meta, and the help columns are 17 wide for
// options and 22 for step synopses.
std::string UsageText(const ProgramSpec &program) {
  std::string text = "Usage: " + program.name;
  for (const auto &o : program.options)
    text += " [" + o.name + " " + o.meta + "]";
  text += " STEP [ARGS] [STEP [ARGS]]...\n\n" + program.about + "\nOptions (before the first step):\n";
  for (const auto &o : program.options)
    text += HelpLine(o.name + " " + o.meta, 17, o.help);
  text += HelpLine("-h, --help", 17, "show this help");
  text += HelpLine("--version", 17, "show the version");
  text += "\nSteps:\n";
  for (const auto &s : program.steps)
    text += HelpLine(Synopsis(s), 22, s.help);
  return text + "\n" + program.footer;
}

// When both paths exist, equivalent decides, so a link and its target match; an error there yields
// false.
bool SameFile(const std::string &a, const std::string &b) {
  std::error_code ea, eb;
  if (fs::exists(a, ea) && fs::exists(b, eb))
    return fs::equivalent(a, b, ea);
  // Made absolute first: a path of which nothing exists yet stays as written otherwise.
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea), cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  // A failed absolute or weakly_canonical call on either path makes the paths count as different.
  return !ea && !eb && ca == cb;
}
