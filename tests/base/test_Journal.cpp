/*
 * Exercises the shared journal: a 5002-line cap that drops the oldest line unless a line was
 * selected by hand, and saving with CRLF line ends. It also checks listeners that see every line
 * past the cap, and AppendMany matching the same number of single appends in lines, counters,
 * selection and listener calls. Each test starts with ClearJournal because the one instance is
 * kept from test to test.
 */
#include "base/Journal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Journal, CapKeeps5002LinesAndDropsTheOldest) {
  ClearJournal();
  auto &j = Journal::Instance();
  AfficherMessage("first");
  EXPECT_EQ(j.Count(), 1);
  // The line just appended becomes the selected one.
  EXPECT_EQ(j.SelectedIndex(), 0);
  for (int i = 2; i <= 5002; ++i)
    AfficherMessage("line " + std::to_string(i));
  EXPECT_EQ(j.Count(), 5002);
  AfficherMessage("line 5003");
  EXPECT_EQ(j.Count(), 5002);
  // The 5003rd append dropped "first", so every line moved down one place.
  EXPECT_EQ(j.Line(0), "line 2");
  EXPECT_EQ(j.Line(5001), "line 5003");
  // A line selected by hand: the next call deletes nothing, the list keeps one line more.
  j.SetSelectedIndex(10);
  AfficherMessage("after selection");
  EXPECT_EQ(j.Count(), 5003);
  // Only the first append after a manual selection skips the drop: this one drops again and the
  // count stays 5003.
  AfficherMessage("next");
  EXPECT_EQ(j.Count(), 5003);
}

TEST(Journal, EmptyLineAndSave) {
  ClearJournal();
  TempDir dir;
  // An empty journal saves as an empty file, with no line end.
  Journal::Instance().SaveToFile(dir.file("empty.txt"));
  EXPECT_EQ(ReadFile(dir.file("empty.txt")), "");
  AfficherMessage("é1");
  AfficherMessage("");
  AfficherMessage("3");
  Journal::Instance().SaveToFile(dir.file("j.txt"));
  // Each line, the empty one too, ends with CRLF, and its bytes are written as given.
  EXPECT_EQ(ReadFile(dir.file("j.txt")), "é1\r\n\r\n3\r\n");
}

TEST(Journal, ListenersSeeEveryLineUncapped) {
  ClearJournal();
  int seen = 0;
  int id = Journal::Instance().AddListener([&](const std::string &) { ++seen; });
  for (int i = 0; i < 6000; ++i)
    AfficherMessage("x");
  Journal::Instance().RemoveListener(id);
  AfficherMessage("y");
  // All 6000 lines reached the listener although the journal kept 5002; "y", appended after
  // removal, was not counted.
  EXPECT_EQ(seen, 6000);
}

// A batch leaves the journal as the same count of single appends would, makes only the lines it
// keeps when no listener reads the text, and passes every line to one that does.
TEST(Journal, BatchEqualsSingleAppends) {
  struct Case {
    int before;    // lines already held
    int selection; // line selected by hand before the batch (-2: none)
    int count;
    bool reader;
  };
  const Case cases[] = {{0, -2, 0, false},     {0, -2, 3, false},        {10, -2, 6000, false},
                        {4990, -2, 20, false}, {5002, -2, 1, false},     {5002, 10, 5, false},
                        {5002, 10, 1, false},  {300, 200, 12000, false}, {5002, -2, 7000, true}};
  for (const Case &c : cases) {
    auto &j = Journal::Instance();
    // Rebuilds the same starting journal and selection for the single appends and for the batch.
    auto fill = [&] {
      ClearJournal();
      for (int i = 0; i < c.before; ++i)
        AfficherMessage("old " + std::to_string(i));
      if (c.selection != -2)
        j.SetSelectedIndex(c.selection);
    };
    std::vector<std::string> seen[2];
    fill();
    // Appended and Dropped are running totals, so each run compares its increase from these marks.
    const uint64_t a0 = j.Appended(), d0 = j.Dropped();
    int id = c.reader ? j.AddListener([&](const std::string &l) { seen[0].push_back(l); }) : 0;
    for (int i = 0; i < c.count; ++i)
      AfficherMessage("new " + std::to_string(i));
    if (c.reader)
      j.RemoveListener(id);
    std::vector<std::string> single;
    for (int64_t i = 0; i < j.Count(); ++i)
      single.push_back(j.Line(i));
    const auto state = std::make_tuple(j.Appended() - a0, j.Dropped() - d0, j.SelectedIndex());

    fill();
    const uint64_t a1 = j.Appended(), d1 = j.Dropped();
    id = c.reader ? j.AddListener([&](const std::string &l) { seen[1].push_back(l); }) : 0;
    int made = 0;
    j.AppendMany(c.count, [&](int64_t i, std::string &l) {
      ++made;
      l = "new " + std::to_string(i);
    });
    if (c.reader)
      j.RemoveListener(id);
    std::vector<std::string> batch;
    for (int64_t i = 0; i < j.Count(); ++i)
      batch.push_back(j.Line(i));
    const std::string what = std::to_string(c.before) + "/" + std::to_string(c.count);
    EXPECT_EQ(batch, single) << what;
    EXPECT_EQ(std::make_tuple(j.Appended() - a1, j.Dropped() - d1, j.SelectedIndex()), state) << what;
    EXPECT_EQ(seen[1], seen[0]) << what;
    // Without a listener the batch need build no line that would be dropped at once: 12000 appends
    // keep at most 5003 lines, so at most 5003 are made; with a listener each line is read and all
    // may be made.
    EXPECT_LE(made, c.reader ? c.count : std::min(c.count, 5003)) << what;
  }
  ClearJournal();
}
