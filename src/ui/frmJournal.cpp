#include "ui/frmJournal.h"

#include "base/Journal.h"

#include <QItemSelectionModel>
#include <QResizeEvent>

#include <limits>

TdlgJournal *dlgJournal = nullptr;

TJournalListModel::TJournalListModel(QObject *parent)
    : QAbstractListModel(parent), FSelection(new QItemSelectionModel(this, this)) {
  const auto &j = Journal::Instance();
  FRows = j.Count();
  FShownAppended = j.Appended();
  FShownDropped = j.Dropped();
  SelectJournalLine();
  // The journal calls this for every line (once per batch: it does not read the text): it must
  // stay cheap, so it only posts one update.
  FListener = Journal::Instance().AddListener(
      [this](const std::string &) {
        if (FPending.exchange(true))
          return;
        QMetaObject::invokeMethod(
            this, [this] { Update(); }, Qt::QueuedConnection);
      },
      false);
  connect(FSelection, &QItemSelectionModel::selectionChanged, this, [this] { UserSelectionChanged(); });
}

TJournalListModel::~TJournalListModel() { Journal::Instance().RemoveListener(FListener); }

int TJournalListModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid())
    return 0;
  return static_cast<int>(std::min<int64_t>(FRows, std::numeric_limits<int>::max()));
}

QVariant TJournalListModel::data(const QModelIndex &index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid())
    return {};
  // Between updates the journal may have moved on: find the row's line by its number.
  const auto &j = Journal::Instance();
  const int64_t i = static_cast<int64_t>(FShownDropped) + index.row() - static_cast<int64_t>(j.Dropped());
  if (i < 0 || i >= j.Count())
    return {};
  return QString::fromStdString(j.Line(i));
}

Qt::ItemFlags TJournalListModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void TJournalListModel::Update() {
  FPending = false;
  const auto &j = Journal::Instance();
  // Lines only added since the last update: extend; lines dropped too (or the journal emptied):
  // show it afresh.
  const bool onlyAdded = j.Dropped() == FShownDropped && j.Appended() >= FShownAppended &&
                         j.Count() == FRows + static_cast<int64_t>(j.Appended() - FShownAppended);
  FUpdating = true;
  if (!onlyAdded) {
    beginResetModel();
    FRows = j.Count();
    FShownAppended = j.Appended();
    FShownDropped = j.Dropped();
    endResetModel();
  } else if (j.Count() > FRows) {
    beginInsertRows({}, rowCount(), static_cast<int>(j.Count() - 1));
    FRows = j.Count();
    FShownAppended = j.Appended();
    endInsertRows();
  }
  SelectJournalLine();
  FUpdating = false;
  emit Updated();
}

void TJournalListModel::Refresh() {
  FShownDropped = std::numeric_limits<uint64_t>::max();
  Update();
}

void TJournalListModel::SelectJournalLine() {
  const bool was = FUpdating;
  FUpdating = true;
  const int64_t sel = Journal::Instance().SelectedIndex();
  if (sel >= 0 && sel < FRows)
    FSelection->setCurrentIndex(index(static_cast<int>(sel)), QItemSelectionModel::ClearAndSelect);
  else
    FSelection->clear();
  FUpdating = was;
}

void TJournalListModel::UserSelectionChanged() {
  if (FUpdating)
    return;
  auto &j = Journal::Instance();
  const QModelIndexList rows = FSelection->selectedIndexes();
  int64_t sel = -1;
  if (!rows.isEmpty()) {
    sel = static_cast<int64_t>(FShownDropped) + rows.first().row() - static_cast<int64_t>(j.Dropped());
    if (sel < 0 || sel >= j.Count())
      sel = -1;
  }
  j.SetSelectedIndex(sel);
}

TJournalView::TJournalView(TJournalListModel *model, QWidget *parent) : QListView(parent) {
  setModel(model);
  setSelectionModel(model->Selection());
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  connect(model, &TJournalListModel::Updated, this, [this] {
    if (currentIndex().isValid())
      scrollTo(currentIndex());
  });
}

TdlgJournal::TdlgJournal(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName("dlgJournal");
  setWindowTitle("Journal");
  // Closing only hides it, and the program ends with the main window, not with this one.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont f = font();
  f.setBold(true);
  setFont(f);
  FModel = new TJournalListModel(this);
  lsbJournal = new TJournalView(FModel, this);
  lsbJournal->setObjectName("lsbJournal");
  resize(706, 521);
  move(0, 7);
}

TdlgJournal::~TdlgJournal() {
  // The view goes before the model it shows.
  delete lsbJournal;
}

void TdlgJournal::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // Follows the window on all four sides.
  lsbJournal->setGeometry(4, 4, width() - 9, height() - 46);
}
