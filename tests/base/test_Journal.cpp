#include "base/Journal.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Journal, CapKeeps5002LinesAndDropsTheOldest) {
  ClearJournal();
  auto &j = Journal::Instance();
  AfficherMessage("first");
  EXPECT_EQ(j.Count(), 1);
  EXPECT_EQ(j.SelectedIndex(), 0);
  for (int i = 2; i <= 5002; ++i)
    AfficherMessage("line " + std::to_string(i));
  EXPECT_EQ(j.Count(), 5002);
  AfficherMessage("line 5003");
  EXPECT_EQ(j.Count(), 5002);
  EXPECT_EQ(j.Line(0), "line 2");
  EXPECT_EQ(j.Line(5001), "line 5003");
  // A line selected by hand: the next call deletes nothing, the list keeps one line more.
  j.SetSelectedIndex(10);
  AfficherMessage("after selection");
  EXPECT_EQ(j.Count(), 5003);
  AfficherMessage("next");
  EXPECT_EQ(j.Count(), 5003);
}

TEST(Journal, EmptyLineAndSave) {
  ClearJournal();
  TempDir dir;
  Journal::Instance().SaveToFile(dir.file("empty.txt"));
  EXPECT_EQ(ReadFile(dir.file("empty.txt")), "");
  AfficherMessage("é1");
  AfficherMessage("");
  AfficherMessage("3");
  Journal::Instance().SaveToFile(dir.file("j.txt"));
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
  EXPECT_EQ(seen, 6000);
}
