/*
 * Checks the journal window TdlgJournal and the list model behind it, fed by AfficherMessage
 * through the global Journal. Lines reach the model only when Qt events are processed, with one
 * Updated signal per burst. After each update the newest line is selected and scrolled into view
 * in every view on the model. The shown runs keep 5002 lines until a user's click on an older line
 * stops the oldest from being dropped. The fixture clears the journal before and after each test,
 * so counts start at zero.
 */
#include "ui/frmJournal.h"

#include "base/Journal.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class JournalWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before the window is made, so its model starts empty.
    ClearJournal();
    win = std::make_unique<TdlgJournal>();
    win->show();
  }
  void TearDown() override {
    win.reset();
    ClearJournal();
  }
  TJournalListModel *model() const { return win->Model(); }
  std::string Row(int r) const { return model()->index(r).data().toString().toStdString(); }
  // -1 when no row is selected.
  int SelectedRow() const {
    const auto rows = model()->Selection()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
  }
  // Queued lines reach the model only here, when pending events run.
  static void Catch() { QCoreApplication::processEvents(); }

  std::unique_ptr<TdlgJournal> win;
};

TEST_F(JournalWindow, PlacedAndSizedAndOnlyHiddenByItsCloseBox) {
  EXPECT_EQ(win->windowTitle(), "Journal");
  EXPECT_EQ(win->size(), QSize(706, 521));
  // Fixed size and position at creation.
  EXPECT_EQ(win->pos(), QPoint(0, 7));
  EXPECT_TRUE(win->font().bold());
  // The list keeps the same margins when the window is resized: 706-697 = 800-791 = 9 pixels
  // across, 521-475 = 600-554 = 46 pixels down.
  EXPECT_EQ(win->lsbJournal->geometry(), QRect(4, 4, 697, 475));
  win->resize(800, 600);
  EXPECT_EQ(win->lsbJournal->geometry(), QRect(4, 4, 791, 554));

  // Closing only hides the window, so the model still takes in the lines logged after it.
  EXPECT_TRUE(win->close());
  EXPECT_TRUE(win->isHidden());
  AfficherMessage("après fermeture");
  Catch();
  EXPECT_EQ(model()->rowCount(), 1);
  EXPECT_EQ(Row(0), "après fermeture");
}

TEST_F(JournalWindow, FollowsAppendsWithOneUpdatePerBurst) {
  TJournalView second(model());
  second.resize(300, 200);
  second.show();
  QSignalSpy updates(model(), &TJournalListModel::Updated);

  // The 500th line is an empty string; it is kept as an empty row, not skipped.
  for (int i = 1; i <= 1000; ++i)
    AfficherMessage(i == 500 ? "" : "ligne " + std::to_string(i));
  // Logging touches nothing on screen until events are processed.
  EXPECT_EQ(model()->rowCount(), 0);
  Catch();
  // One Updated signal for all 1000 lines.
  EXPECT_EQ(updates.count(), 1);
  ASSERT_EQ(model()->rowCount(), 1000);
  EXPECT_EQ(Row(0), "ligne 1");
  EXPECT_EQ(Row(499), "");
  EXPECT_EQ(Row(999), "ligne 1000");

  // The newest line is selected and in sight, in both views.
  const QModelIndex last = model()->index(999);
  EXPECT_EQ(SelectedRow(), 999);
  EXPECT_EQ(win->lsbJournal->currentIndex(), last);
  EXPECT_EQ(second.currentIndex(), last);
  // For each view, the last row's rectangle lies inside the visible viewport.
  for (QListView *v : {static_cast<QListView *>(win->lsbJournal), static_cast<QListView *>(&second)})
    EXPECT_TRUE(v->viewport()->rect().contains(v->visualRect(last))) << v->objectName().toStdString();

  AfficherMessage("ligne 1001");
  Catch();
  EXPECT_EQ(model()->rowCount(), 1001);
  EXPECT_EQ(SelectedRow(), 1000);
}

TEST_F(JournalWindow, ShowsTheCapAndAUserClickKeepsTheOldestLine) {
  for (int i = 1; i <= 5002; ++i)
    AfficherMessage("ligne " + std::to_string(i));
  Catch();
  EXPECT_EQ(model()->rowCount(), 5002);

  // The journal has dropped its oldest line but the model has not updated yet, so row 0 already
  // reads empty while the other rows keep their lines.
  AfficherMessage("ligne 5003");
  // Before the update the rows still show the lines they showed: row 0's line is gone.
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(Row(1), "ligne 2");
  Catch();
  // After the update the rows shift: 5002 rows, from "ligne 2" to "ligne 5003".
  ASSERT_EQ(model()->rowCount(), 5002);
  EXPECT_EQ(Row(0), "ligne 2");
  EXPECT_EQ(Row(5001), "ligne 5003");
  EXPECT_EQ(SelectedRow(), 5001);

  // A click on an earlier line selects it in the journal: the next line deletes nothing.
  QListView *view = win->lsbJournal;
  // Scrolled first so that row 10 is on screen and the click lands on it.
  view->scrollTo(model()->index(10));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(model()->index(10)).center());
  // The click in the view sets the journal's own selection.
  EXPECT_EQ(Journal::Instance().SelectedIndex(), 10);
  AfficherMessage("ligne 5004");
  Catch();
  // With the selection off the last line, the new line is added and nothing is removed: 5003
  // lines.
  EXPECT_EQ(Journal::Instance().Count(), 5003);
  EXPECT_EQ(model()->rowCount(), 5003);
  EXPECT_EQ(Row(0), "ligne 2");
  EXPECT_EQ(SelectedRow(), 5002);
}

} // namespace
