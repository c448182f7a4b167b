// The journal window: a view on the process-wide journal, never a store of its own.
#pragma once

#include <atomic>

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

#include <cstdint>

class QItemSelectionModel;

// The journal's lines as a list model, with the journal's selected line as its selection.
// Logging only marks the model stale and posts one update; the update catches up with every line
// logged since, so a burst of lines costs one repaint.
class TJournalListModel : public QAbstractListModel {
  Q_OBJECT
public:
  explicit TJournalListModel(QObject *parent = nullptr);
  ~TJournalListModel() override;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // Shared by every view on the journal, so they all show the same selected line.
  QItemSelectionModel *Selection() const { return FSelection; }
  // Catches up with the journal now (normally run from the posted update).
  void Update();
  // Rebuilds from the journal, e.g. after it was emptied.
  void Refresh();

signals:
  // After every update: views bring the selected line into sight.
  void Updated();

private:
  void SelectJournalLine();
  void UserSelectionChanged();

  QItemSelectionModel *FSelection;
  int FListener = 0;
  // An update is posted and not yet made; the journal may log on another thread.
  std::atomic<bool> FPending{false};
  bool FUpdating = false;
  int64_t FRows = 0;
  // The journal's counters as of the last update: row r shows the line appended as number
  // FShownDropped + r since the start.
  uint64_t FShownAppended = 0;
  uint64_t FShownDropped = 0;
};

// A list view on the journal that keeps the selected line in sight.
class TJournalView : public QListView {
  Q_OBJECT
public:
  TJournalView(TJournalListModel *model, QWidget *parent = nullptr);
};

class TdlgJournal : public QWidget {
  Q_OBJECT
public:
  explicit TdlgJournal(QWidget *parent = nullptr);
  ~TdlgJournal() override;

  TJournalListModel *Model() const { return FModel; }

  TJournalView *lsbJournal;

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  TJournalListModel *FModel;
};

// The journal window of the program (created by the main window first thing).
extern TdlgJournal *dlgJournal;
