#include "traffic/SixMinutes.h"

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Progress.h"
#include "io/TextFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// The sorted list that ignores duplicates, filled line by line in reading order: the slow form
// whose order and duplicate removal the fast sort must give.
struct FoldLess {
  bool operator()(const std::string &a, const std::string &b) const {
    auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int x = up(static_cast<unsigned char>(a[i])), y = up(static_cast<unsigned char>(b[i]));
      if (x != y)
        return x < y;
    }
    return a.size() < b.size();
  }
};

std::vector<std::string> SortedListOracle(const std::vector<std::string_view> &lines) {
  std::vector<std::string> list;
  for (auto l : lines) {
    std::string s(l);
    auto it = std::lower_bound(list.begin(), list.end(), s, FoldLess());
    if (it != list.end() && !FoldLess()(s, *it))
      continue; // compares equal: dropped
    list.insert(it, s);
  }
  return list;
}

std::string ReferenceLine(std::string_view line, bool &accepted) {
  TDonnee6Minutes D;
  accepted = ConvertToDonnees6Min(line, D);
  return accepted ? FormatLigneBDD6Min(D) : "";
}

// The output of the plain routines: the lines sorted by a stable sort that keeps the first of
// equal lines, then converted line by line through a record.
std::string PlainConversion(const std::string &text) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<std::string> sorted(lines.begin(), lines.end());
  std::stable_sort(sorted.begin(), sorted.end(), FoldLess());
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const std::string &a, const std::string &b) { return !FoldLess()(a, b); }),
               sorted.end());
  std::string expected;
  for (const auto &l : sorted) {
    bool accepted;
    std::string out = ReferenceLine(l, accepted);
    if (accepted)
      expected += out + "\r\n";
  }
  return expected;
}

// A measurement file of about `bytes` bytes: a heading, then lines of assorted channels, kinds,
// dates and values, some of them duplicates (maybe in the other letter case) or without channel.
std::string MeasurementFile(unsigned seed, size_t bytes) {
  const char *natures[] = {"Débit", "Vitesse", "Taux", "débit", "Autre"};
  std::mt19937 rnd(seed);
  std::vector<std::string> made;
  std::string text = "Réseau\tSite\tIdCanal\tCanal\tSens\tNature\tDate\tHeure\tValeur\tUnité\tVacances\r\n";
  while (text.size() < bytes) {
    std::string l;
    if (!made.empty() && rnd() % 5 == 0) {
      l = made[rnd() % made.size()]; // a duplicate, maybe with letters in the other case
      if (rnd() % 2)
        for (char &c : l)
          if (std::isalpha(static_cast<unsigned char>(c)) && rnd() % 3 == 0)
            c ^= 0x20;
    } else {
      l = Format("ROC\t%d\t%d\t%d.%.2d\t%s\t%s\t%.2d/%.2d/2012\t%.2d:%.2d\t%s\tveh\t%s",
                 {1000 + rnd() % 3, 100100 + rnd() % 9, 1000 + rnd() % 3, rnd() % 9, rnd() % 2 ? "Ext" : "Int",
                  natures[rnd() % 5], 1 + rnd() % 31, 1 + rnd() % 12, rnd() % 25, rnd() % 60,
                  rnd() % 20 == 0 ? std::string("n.d.") : std::to_string(rnd() % 2000 / 10.0).substr(0, 5),
                  rnd() % 2 ? "O" : "N"});
      if (rnd() % 50 == 0)
        l = "x" + l; // no channel: rejected
    }
    made.push_back(l);
    text += l + (rnd() % 4 == 0 ? "\n" : "\r\n");
  }
  return text;
}

// The steps a conversion reports, as "done/total"; Cancelled() answers true from its cancelAt-th
// question on (never with 0). Asked from any thread.
class QuestionCountingProgress : public Progress {
public:
  explicit QuestionCountingProgress(size_t cancelAt = 0) : FCancelAt(cancelAt) {}
  void Step(int64_t done, int64_t total) override {
    if (steps.empty())
      FAskedBeforeSteps = FAsked;
    steps.push_back(Format("%d/%d", {done, total}));
  }
  bool Cancelled() const override {
    const size_t asked = ++FAsked;
    return FCancelAt != 0 && asked >= FCancelAt;
  }
  size_t Asked() const { return FAsked; }
  // The questions asked before the first step.
  size_t AskedBeforeSteps() const { return FAskedBeforeSteps; }
  std::vector<std::string> steps;

private:
  size_t FCancelAt;
  size_t FAskedBeforeSteps = 0;
  mutable std::atomic<size_t> FAsked{0};
};

} // namespace

TEST(SixMinuteSort, MatchesTheSortedListOnRandomLines) {
  // Letters of both cases, the bytes between 'Z' and 'a', a NUL, a TAB, UTF-8 bytes of "é" and "É",
  // short lines sharing long prefixes, and many duplicates and case variants.
  const std::string alphabet = std::string("aAbBzZ_[`{09\t\xC3\xA9\x89", 17) + std::string(1, '\0');
  // Seeds 31 and 32 make lists long enough to be sorted by several threads, in ranges of keys;
  // seed 33 is a measurement file: a heading line, then lines in order but for a few, most
  // sharing their first bytes.
  for (unsigned seed = 1; seed <= 33; ++seed) {
    std::mt19937 rnd(seed);
    std::string prefix(rnd() % 20, 'x');
    std::vector<std::string> made;
    const int count = seed > 30 ? 150000 : 1 + static_cast<int>(rnd() % 400);
    if (seed == 33) {
      made.push_back("R\xC3\xA9seau\tSite");
      for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "ROC\t%d\t%07d\t%s", 1001 + i / 50000, rnd() % 50 ? i : i / 2,
                      rnd() % 2 ? "O" : "o");
        made.push_back(line);
      }
    }
    for (int i = 0; i < count && seed < 33; ++i) {
      std::string s;
      if (!made.empty() && rnd() % 4 == 0) {
        s = made[rnd() % made.size()]; // a duplicate, maybe with letters in the other case
        if (rnd() % 2)
          for (char &c : s)
            if (std::isalpha(static_cast<unsigned char>(c)) && rnd() % 2)
              c ^= 0x20;
      } else {
        s = rnd() % 2 ? prefix : "";
        for (int k = static_cast<int>(rnd() % 20); k > 0; --k)
          s += alphabet[rnd() % alphabet.size()];
      }
      made.push_back(s);
    }
    std::string text;
    for (const auto &s : made)
      text += s + (rnd() % 2 ? "\r\n" : "\n");
    const std::vector<std::string_view> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), made.size());

    // Case variants differ in their bytes: equal lists also show that the first read was kept.
    // The sorted list filled line by line is quadratic: the long lists take the same list from a
    // stable sort that keeps the first of equal lines.
    std::vector<std::string> expected;
    if (seed <= 30) {
      expected = SortedListOracle(lines);
    } else {
      expected.assign(lines.begin(), lines.end());
      std::stable_sort(expected.begin(), expected.end(), FoldLess());
      expected.erase(std::unique(expected.begin(), expected.end(),
                                 [](const std::string &a, const std::string &b) { return !FoldLess()(a, b); }),
                     expected.end());
    }
    for (size_t threads : {1, 4}) {
      const Executor executor(threads);
      std::vector<std::string> got;
      for (size_t i : SortUniqueLinesCaseInsensitive(lines, executor))
        got.emplace_back(lines[i]);
      ASSERT_EQ(got, expected) << "seed " << seed << ", " << threads << " threads";
      std::vector<std::string_view> inPlace = lines;
      inPlace.resize(SortUniqueLinesInPlace(inPlace.data(), inPlace.size(), executor));
      ASSERT_EQ(std::vector<std::string>(inPlace.begin(), inPlace.end()), expected)
          << "seed " << seed << ", " << threads << " threads";
    }
  }
}

TEST(SixMinuteLine, SameOutputAsRecordThenFormat) {
  const std::vector<std::string> cases = {
      "ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN",
      "ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t86.5\tkm/h\tO",
      "ROC\t1\t2\t12B\tExt\tDébit\t18/12/2012\t06:54:27\tn.d.\tveh\tO",
      "ROC\t1\t2\t 9X \tExt\t Taux \t 18-12-2012 \t 06h54 \t 87,5 \t%\t O ",
      "ROC\t1\t2\t1\tExt\tvitesse\tbad\t06:54\t-3.49\t\to",
      "ROC\t1\t2\t1\tExt\tD\t29/02/2013\t06:54\t1e3",
      "ROC\t1\t2\t1\tExt\tD\t29/02/2012\t23:59:59\t+2.5",
      "ROC\t1\t2\t1\tExt\tD\t01/01/0999\t00:00\t0.5",
      "ROC\t1\t2\t1\tExt\tD\t01/01/0000\t00:00\t1",
      "ROC\t1\t2\t1\tExt\tD\t31/12/9999\t24:00\t1",
      "ROC\t1\t2\t1\tExt\tD\t18/12/2012\t19:60\t1",
      "ROC\t1\t2\t1\tExt\tD\t18/12/2012\t19:38:6\t1",
      "ROC\t1\t2\t1\tExt\tD\t18/12/2012\t19:38:xx\t1",
      "ROC\t1\t2\t1\tExt\tD\t8/12/2012\t19:38\t1",
      "ROC\t1\t2\t1\tExt\tD\t$1/12/2012\t19:38\t1",
      "ROC\t1\t2\t1\tExt\tD\t18/12/2012\t19:38\t1e999",
      "ROC\t1\t2\t1\tExt\tD\t18/12/2012",
      "ROC\t1\t2\t1",
      "ROC\t1\t2\tCanal\tExt\tDébit\t18/12/2012\t06:54\t1",
      "ROC\t1\t2\t\tExt\tDébit\t18/12/2012\t06:54\t1",
      "",
      "\t\t\t7\x01\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t",
  };
  std::vector<std::string> lines = cases;
  // Every date of a few years, and years across the whole range, at assorted times.
  std::mt19937 rnd(7);
  auto two = [](int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); };
  for (int year : {1, 999, 1600, 1899, 1900, 2000, 2012, 2100, 9999})
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        std::string date = two(day) + "/" + two(month) + "/" + two(year / 100) + two(year % 100);
        std::string time = two(static_cast<int>(rnd() % 25)) + ":" + two(static_cast<int>(rnd() % 61));
        if (rnd() % 2)
          time += ":" + two(static_cast<int>(rnd() % 61));
        lines.push_back("R\t1\t2\t3A\tExt\tTaux\t" + date + "\t" + time + "\t" + std::to_string(rnd() % 1000) + "." +
                        std::to_string(rnd() % 10) + "\tu\t" + (rnd() % 2 ? "O" : "N"));
      }
  for (const auto &line : lines) {
    bool accepted;
    const std::string expected = ReferenceLine(line, accepted);
    std::string out = "kept|";
    EXPECT_EQ(AppendLigneBDD6Min(line, out), accepted) << line;
    EXPECT_EQ(out, "kept|" + expected) << line;
  }
}

TEST(SixMinuteFile, ConvertsSortsAndDropsDuplicates) {
  TempDir dir;
  const std::string in = dir.file("in.csv"), out = dir.file("out.csv");
  WriteFile(in, "Réseau\tSite\tIdCanal\tCanal\tSens\tNature\tDate\tHeure\tValeur\tUnité\tVacances\r\n"
                "ROC\t1\t2\t12b\text\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN\r\n"
                "ROC\t1\t2\t9X\tExt\tDébit\t01/02/0999\t07:00\t12\tveh\tO\r\n"
                "ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN\r\n"
                "ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN\r\n"
                "ROC\t1\t2\t1\tExt\tTaux\t31/02/2012\t07:00\tn.d.\t%\tN\n");
  WriteFile(out, "old content");
  ClearJournal();
  ConvertirFichierCSVToBDD6Min(in, out);
  EXPECT_EQ(JournalLines(), (std::vector<std::string>{"ConvertirFichierCSVToBDD6Min()", "  Fichier en entrée: " + in,
                                                      "  Fichier en sortie: " + out}));
  // In the order of the input lines' text; the heading is rejected; of the three lines that differ
  // only in letter case, the first read stays.
  EXPECT_EQ(ReadFile(out), "1\t1899-12-30\t00:00:00\t3\t0\t-1\r\n"
                           "12b\t2012-12-18\t06:54:00\t2\t0\t88\r\n"
                           "9X\t0999-02-01\t07:00:00\t1\t1\t12\r\n");
}

TEST(SixMinuteFile, UnreadableInputLeavesNoOutput) {
  TempDir dir;
  const std::string out = dir.file("out.csv");
  try {
    ConvertirFichierCSVToBDD6Min(dir.file("absent.csv"), out);
    FAIL() << "no error";
  } catch (const FileError &e) {
    EXPECT_NE(std::string(e.what()).find("absent.csv"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(fs::directory_iterator(dir.path()), fs::directory_iterator()) << "no temporary file left";
  // An output that cannot be created is an error too.
  WriteFile(dir.file("in.csv"), "x\r\n");
  EXPECT_THROW(ConvertirFichierCSVToBDD6Min(dir.file("in.csv"), dir.file("no/such/folder/out.csv")), FileError);
}

TEST(SixMinuteFolder, ConvertsEveryCsvFileInNameOrder) {
  TempDir dir;
  const std::string line = "ROC\t1\t2\t5\tExt\tTaux\t18/12/2012\t06:54\t4\t%\tN\r\n";
  WriteFile(dir.file("b.csv"), line);
  WriteFile(dir.file("a.CSV"), line);
  WriteFile(dir.file("c.txt"), line);
  fs::create_directory(dir.file("d.csv"));
  EXPECT_EQ(ListCsvFiles(dir.path().string()), (std::vector<std::string>{"a.CSV", "b.csv"}));

  std::vector<std::string> seen;
  QuestionCountingProgress progress;
  ConvertFolder6Min(
      dir.path().string(), ListCsvFiles(dir.path().string()),
      [&](size_t i, const std::string &name) { seen.push_back(std::to_string(i) + name); }, Executor(), progress);
  // In bytes of the input files: before each file, once its lines are written, and at the end.
  const int64_t size = static_cast<int64_t>(line.size());
  EXPECT_EQ(progress.steps,
            (std::vector<std::string>{Format("0/%d", {2 * size}), Format("%d/%d", {size, 2 * size}),
                                      Format("%d/%d", {size, 2 * size}), Format("%d/%d", {2 * size, 2 * size}),
                                      Format("%d/%d", {2 * size, 2 * size})}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0a.CSV", "1b.csv"}));
  const std::string expected = "5\t2012-12-18\t06:54:00\t3\t0\t4\r\n";
  EXPECT_EQ(ReadFile(dir.file("PourBDD/0_Out_a.CSV")), expected);
  EXPECT_EQ(ReadFile(dir.file("PourBDD/0_Out_b.csv")), expected);
  EXPECT_EQ(OutputFile6Min(dir.path().string(), "b.csv"), dir.file("PourBDD/0_Out_b.csv"));
  // One file alone (the window's selected entry), into a folder made for it.
  fs::remove_all(dir.file("PourBDD"));
  ConvertFile6Min(dir.path().string(), "b.csv");
  EXPECT_EQ(ReadFile(dir.file("PourBDD/0_Out_b.csv")), expected);
  EXPECT_FALSE(fs::exists(dir.file("PourBDD/0_Out_a.CSV")));
  ConvertFolder6Min(dir.path().string(), ListCsvFiles(dir.path().string()));
  std::vector<std::string> outputs;
  for (const auto &e : fs::directory_iterator(dir.file("PourBDD")))
    outputs.push_back(e.path().filename().string());
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"0_Out_a.CSV", "0_Out_b.csv"}));
}

TEST(SixMinuteFolder, EmptyFolderAndFirstErrorStops) {
  TempDir dir;
  const std::string empty = dir.file("empty");
  fs::create_directory(empty);
  ConvertFolder6Min(empty);
  EXPECT_TRUE(fs::is_directory(empty + "/PourBDD"));
  EXPECT_EQ(std::distance(fs::directory_iterator(empty), fs::directory_iterator()), 1);

  // A listed file that has gone: the error reaches the caller and the later files are not converted.
  WriteFile(dir.file("a.csv"), "");
  WriteFile(dir.file("c.csv"), "");
  for (size_t threads : {1, 4}) {
    fs::remove_all(dir.file("PourBDD"));
    ClearJournal();
    EXPECT_THROW(ConvertFolder6Min(dir.path().string(), {"a.csv", "b.csv", "c.csv"}, {}, Executor(threads)), FileError);
    EXPECT_TRUE(fs::exists(dir.file("PourBDD/0_Out_a.csv")));
    EXPECT_FALSE(fs::exists(dir.file("PourBDD/0_Out_b.csv")));
    EXPECT_FALSE(fs::exists(dir.file("PourBDD/0_Out_c.csv")));
    // The missing file, read while the previous output was put in place, fails at its own turn:
    // after its names, before anything of the next file.
    const std::vector<std::string> journal = JournalLines();
    ASSERT_EQ(journal.size(), 6u) << threads << " threads";
    EXPECT_EQ(journal[4], "  Fichier en entrée: " + (dir.path() / "b.csv").string());
  }
}

// Files large enough to be cut and sorted on several threads, converted one after the other (the
// next read while the previous output is put in place): each output is the one of the plain
// routines, at one thread and at several.
TEST(SixMinuteFolder, LargeFilesGiveThePlainConversion) {
  TempDir dir;
  std::vector<std::string> texts;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const std::string text = MeasurementFile(seed, size_t(9) << 19);
    texts.push_back(seed == 3 ? text + "ROC\t1\t2\t7\tExt\tTaux\t01/01/2012\t00:00\t1\t%\tN" : text);
    WriteFile(dir.file(Format("f%d.csv", {seed})), texts.back());
  }
  std::vector<std::string> expected;
  for (const auto &text : texts) {
    ASSERT_GT(SplitLines(text).size(), size_t(1) << 16);
    expected.push_back(PlainConversion(text));
  }
  for (size_t threads : {1, 4}) {
    fs::remove_all(dir.file("PourBDD"));
    ConvertFolder6Min(dir.path().string(), Executor(threads));
    for (size_t k = 0; k < texts.size(); ++k) {
      // Large texts: the first difference is shown, not a diff of the whole.
      const std::string got = ReadFile(dir.file(Format("PourBDD/0_Out_f%d.csv", {k + 1})));
      const std::string &want = expected[k];
      const size_t at =
          std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first - got.begin();
      EXPECT_TRUE(got == want) << "file " << k + 1 << ", " << threads << " threads, first difference at byte " << at
                               << ": \"" << got.substr(at, 60) << "\" instead of \"" << want.substr(at, 60) << "\"";
    }
  }
}

// A cancel, wherever it comes, throws Cancelled and leaves no half-written output: the files
// converted before are whole, the one in progress and the later ones are as they were.
TEST(SixMinuteFolder, CancelLeavesWholeFilesOnly) {
  TempDir dir;
  const std::vector<std::string> names = {"a.csv", "b.csv", "c.csv"};
  std::vector<std::string> expected;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string text = MeasurementFile(static_cast<unsigned>(k + 7), size_t(3) << 18);
    WriteFile(dir.file(names[k]), text);
    expected.push_back(PlainConversion(text));
  }
  const std::string old = "old content\r\n";
  for (size_t threads : {1, 4}) {
    // Cancelled at the first question, the second, ... until a run asks fewer questions.
    for (size_t cancelAt = 1;; ++cancelAt) {
      fs::remove_all(dir.file("PourBDD"));
      fs::create_directory(dir.file("PourBDD"));
      WriteFile(dir.file("PourBDD/0_Out_b.csv"), old);
      QuestionCountingProgress progress(cancelAt);
      bool cancelled = false;
      try {
        ConvertFolder6Min(dir.path().string(), names, {}, Executor(threads), progress);
      } catch (const Cancelled &) {
        cancelled = true;
      }
      const std::string where = std::to_string(threads) + " threads, cancelled at question " + std::to_string(cancelAt);
      size_t whole = 0;
      while (whole < names.size() && fs::exists(dir.file("PourBDD/0_Out_" + names[whole])) &&
             ReadFile(dir.file("PourBDD/0_Out_" + names[whole])) == expected[whole])
        ++whole;
      EXPECT_EQ(whole == names.size(), !cancelled) << where;
      for (size_t k = whole; k < names.size(); ++k) {
        const std::string out = dir.file("PourBDD/0_Out_" + names[k]);
        if (names[k] == "b.csv")
          EXPECT_EQ(ReadFile(out), old) << where;
        else
          EXPECT_FALSE(fs::exists(out)) << where;
      }
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("PourBDD")), fs::directory_iterator()),
                static_cast<long>(whole + (whole <= 1 ? 1 : 0)))
          << where << ": no temporary file left";
      if (!cancelled)
        break;
      ASSERT_LT(cancelAt, 1000u);
    }
  }
}

// The sort asks whether to stop every few milliseconds of work, on whatever thread it runs, and
// stops when told. A conversion asks the same questions, and its own, before it writes anything.
TEST(SixMinuteSort, CancelStopsTheSort) {
  TempDir dir;
  const std::string text = MeasurementFile(4, size_t(9) << 19);
  WriteFile(dir.file("in.csv"), text);
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t threads : {1, 4}) {
    const Executor executor(threads);
    QuestionCountingProgress sort;
    std::vector<std::string_view> sorted = lines;
    SortUniqueLinesInPlace(sorted.data(), sorted.size(), executor, sort);
    ASSERT_GE(sort.Asked(), 4u) << threads << " threads";
    for (size_t cancelAt : {size_t(1), sort.Asked() / 2}) {
      QuestionCountingProgress progress(cancelAt);
      std::vector<std::string_view> cancelled = lines;
      EXPECT_THROW(SortUniqueLinesInPlace(cancelled.data(), cancelled.size(), executor, progress), Cancelled)
          << threads << " threads, cancelled at question " << cancelAt;
    }

    QuestionCountingProgress conversion;
    ConvertirFichierCSVToBDD6Min(dir.file("in.csv"), dir.file("out.csv"), executor, conversion);
    EXPECT_GT(conversion.AskedBeforeSteps(), sort.Asked()) << threads << " threads";
  }
}

TEST(SixMinuteCommandLine, ConvertsTheSampleFolder) {
  TempDir dir;
  const std::string folder = dir.file("6min");
  fs::copy(std::string(TESSAREL_SAMPLES) + "/6min", folder);
  std::string err;
  ASSERT_EQ(RunCli("six-minutes " + folder, err), 0) << err;
  const auto names = ListCsvFiles(folder);
  ASSERT_FALSE(names.empty());
  for (const auto &name : names) {
    const std::string out = ReadFile(folder + "/PourBDD/0_Out_" + name);
    EXPECT_FALSE(out.empty()) << name;
    // One line per distinct measurement line of the input.
    const std::string text = ReadFile(folder + "/" + name);
    const auto lines = SplitLines(text);
    std::string expected;
    for (size_t i : SortUniqueLinesCaseInsensitive(lines)) {
      bool accepted;
      std::string l = ReferenceLine(lines[i], accepted);
      if (accepted)
        expected += l + "\r\n";
    }
    EXPECT_EQ(out, expected) << name;
  }

  EXPECT_EQ(RunCli("six-minutes " + dir.file("nowhere"), err), 1);
  EXPECT_NE(err.find(dir.file("nowhere")), std::string::npos) << err;
}
