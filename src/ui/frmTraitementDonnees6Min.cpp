#include "ui/frmTraitementDonnees6Min.h"

#include "base/DateTime.h"
#include "base/Errors.h"
#include "base/GPFunctions.h"
#include "base/Progress.h"
#include "traffic/SixMinutes.h"
#include "ui/QtHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kCleDossier = "TraitementDonnees6Min/Dossier";

// A date-time with the system's short date and long time formats (the time without its zone).
QString DateTimeToStr(double dt) {
  int y, mo, d, h, mi, s;
  DecodeDateTime(dt, y, mo, d, h, mi, s);
  const QLocale loc = QLocale::system();
  QString timeFormat = loc.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QRegularExpression("\\s*\\bt+\\b\\s*"));
  return loc.toString(QDate(y, mo, d), QLocale::ShortFormat) + ' ' +
         loc.toString(QTime(h, mi, s), timeFormat.trimmed());
}

// A conversion's progress in the window: its bar follows, and the window handles its events so
// that it repaints and the list shows the file in progress. Events are handled at most every few
// hundredths of a second: a conversion steps often, and repainting each time would slow it down.
class WindowProgress : public Progress {
public:
  explicit WindowProgress(QProgressBar *bar) : FBar(bar) {
    FBar->reset();
    FBar->show();
  }
  ~WindowProgress() override { FBar->hide(); }
  WindowProgress(const WindowProgress &) = delete;
  WindowProgress &operator=(const WindowProgress &) = delete;

  void Step(int64_t done, int64_t total) override {
    if (total > 0)
      FBar->setValue(static_cast<int>(std::clamp<int64_t>(done, 0, total) * FBar->maximum() / total));
    constexpr qint64 kEventsEveryMs = 25;
    if (FSinceEvents.isValid() && FSinceEvents.elapsed() < kEventsEveryMs)
      return;
    QCoreApplication::processEvents();
    FSinceEvents.start();
  }

private:
  QProgressBar *FBar;
  QElapsedTimer FSinceEvents;
};

} // namespace

TdlgTraitementDonnees6Min::TdlgTraitementDonnees6Min(QWidget *parent, TDialogs dialogs, std::string settingsFile,
                                                     Executor executor)
    : QDialog(parent), Dialogs(std::move(dialogs)), ShowMessage(ShowPlainMessage),
      FSettingsFile(settingsFile.empty() ? DefaultSettingsFile() : std::move(settingsFile)), FExecutor(executor) {
  setObjectName("dlgTraitementDonnees6Min");
  setWindowTitle(QString::fromUtf8("Données six minutes"));

  // In creation (and tab) order.
  lsbFichiersCSV = new QListWidget(this);
  lsbFichiersCSV->setObjectName("lsbFichiersCSV");
  lsbFichiersCSV->setUniformItemSizes(true);
  QFont listFont = lsbFichiersCSV->font();
  listFont.setPixelSize(10); // fits the 13-pixel items
  lsbFichiersCSV->setFont(listFont);

  Button1 = MakeButton("Button1", "Rang", 75, &TdlgTraitementDonnees6Min::Button1Click);
  Button2 = MakeButton("Button2", "Date", 75, &TdlgTraitementDonnees6Min::Button2Click);
  Edit1 = TextBox(this, "Edit1", "Vitesse", {476, 85, 80, 21});

  editResult = NumberBox(this, "editResult", 0.0);

  editDate1 = TextBox(this, "editDate1", "18/12/2012", {476, 124, 80, 21});
  editTime1 = TextBox(this, "editTime1", "19:38", {476, 152, 80, 21});
  Button3 = MakeButton("Button3", "Convertir le fichier", 176, &TdlgTraitementDonnees6Min::Button3Click);
  Button4 = MakeButton("Button4", "Nature", 75, &TdlgTraitementDonnees6Min::Button4Click);
  btnExporterTout =
      MakeButton("btnExporterTout", "Convertir le dossier", 176, &TdlgTraitementDonnees6Min::btnExporterToutClick);
  Button1->setToolTip(QString::fromUtf8("Rang de la mesure nommée (66, Débit, Vitesse, Taux)"));
  Button2->setToolTip(QString::fromUtf8("Lire la date et l'heure saisies"));
  Button3->setToolTip(QString::fromUtf8("Convertir le fichier choisi dans la liste"));
  Button4->setToolTip(QString::fromUtf8("Nature de la mesure nommée"));
  btnExporterTout->setToolTip(QString::fromUtf8("Convertir tous les fichiers du dossier dans « PourBDD »"));

  // The folder is the user's choice, shown above the list and kept for the next opening.
  lbDossier = new QLabel(this);
  lbDossier->setObjectName("lbDossier");
  lbDossier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long path never widens the window
  btnChoisirDossier =
      MakeButton("btnChoisirDossier", "Choisir le dossier...", 176, &TdlgTraitementDonnees6Min::btnChoisirDossierClick);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 1000);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();

  // The folder and its list on the left, as tall as the window; on the right, the conversions and
  // below them the record tests, each box beside its button.
  auto *tests = new QGridLayout;
  tests->addWidget(Edit1, 0, 0);
  tests->addWidget(Button1, 0, 1);
  tests->addWidget(editResult, 0, 2);
  tests->addWidget(Button4, 0, 3);
  tests->addWidget(editDate1, 1, 0);
  tests->addWidget(Button2, 1, 1);
  tests->addWidget(editTime1, 2, 0);
  tests->setColumnStretch(4, 1);
  auto *right = new QVBoxLayout;
  right->addWidget(btnExporterTout, 0, Qt::AlignLeft);
  right->addWidget(ProgressBar1);
  right->addWidget(Button3, 0, Qt::AlignLeft);
  right->addSpacing(24);
  right->addLayout(tests);
  right->addStretch(1);
  auto *left = new QVBoxLayout;
  left->addWidget(lbDossier);
  left->addWidget(lsbFichiersCSV, 1);
  left->addWidget(btnChoisirDossier, 0, Qt::AlignLeft);
  auto *all = new QHBoxLayout(this);
  all->addLayout(left, 2);
  all->addSpacing(24);
  all->addLayout(right, 3);
  for (QPushButton *b : {btnExporterTout, Button3, btnChoisirDossier})
    b->setMinimumWidth(176);
  ProgressBar1->setMaximumWidth(btnExporterTout->minimumWidth());
  resize(1085, 676);
  move(492, 257);
}

TdlgTraitementDonnees6Min::~TdlgTraitementDonnees6Min() = default;

QPushButton *TdlgTraitementDonnees6Min::MakeButton(const char *name, const char *caption, int w,
                                                   void (TdlgTraitementDonnees6Min::*handler)()) {
  auto *b = new QPushButton(QString::fromUtf8(caption), this);
  b->setObjectName(name);
  b->setMinimumWidth(w);
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, handler] { Run(handler); });
  return b;
}

void TdlgTraitementDonnees6Min::Run(void (TdlgTraitementDonnees6Min::*handler)()) {
  Dialogs.Guard(this, [&] { (this->*handler)(); });
}

std::string TdlgTraitementDonnees6Min::DefaultSettingsFile() { return SettingsFilePath(); }

std::string TdlgTraitementDonnees6Min::DefaultDossier() { return QDir::homePath().toStdString(); }

void TdlgTraitementDonnees6Min::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!e->spontaneous())
    Run(&TdlgTraitementDonnees6Min::FormShow);
}

void TdlgTraitementDonnees6Min::FormShow() {
  const QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  const QString dossier = settings.value(kCleDossier).toString();
  SetDossier(dossier.isEmpty() ? DefaultDossier() : dossier.toStdString());
}

void TdlgTraitementDonnees6Min::SetDossier(const std::string &D) {
  FDossier = D;
  lbDossier->setText(QString::fromStdString(D));
  lbDossier->setToolTip(lbDossier->text());
  lsbFichiersCSV->clear();
  std::vector<std::string> names;
  try {
    names = ListCsvFiles(D);
  } catch (const FileError &) {
    // A folder that does not exist (the default one, on most machines) lists nothing.
  }
  for (const std::string &n : names) {
    auto *item = new QListWidgetItem(QString::fromStdString(n), lsbFichiersCSV);
    item->setSizeHint(QSize(lsbFichiersCSV->fontMetrics().horizontalAdvance(item->text()) + 8, 13));
  }
}

void TdlgTraitementDonnees6Min::btnChoisirDossierClick() {
  TFileRequest r;
  r.Kind = TFileRequest::Folder;
  r.InitialDir = FDossier;
  const std::optional<std::string> d = Dialogs.ChooseFile(this, r);
  if (!d)
    return;
  SetDossier(*d);
  QSettings settings(QString::fromStdString(FSettingsFile), QSettings::IniFormat);
  settings.setValue(kCleDossier, QString::fromStdString(*d));
}

// Converts every listed file.
void TdlgTraitementDonnees6Min::btnExporterToutClick() {
  btnExporterTout->setEnabled(false);
  struct Reenable {
    QPushButton *b;
    ~Reenable() { b->setEnabled(true); }
  } reenable{btnExporterTout};
  // Copies: the events processed between files may change the folder or the list.
  const std::string dossier = FDossier;
  std::vector<std::string> fichiers;
  for (int i = 0; i < lsbFichiersCSV->count(); ++i)
    fichiers.push_back(lsbFichiersCSV->item(i)->text().toStdString());
  WindowProgress progress(ProgressBar1);
  ConvertFolder6Min(
      dossier, fichiers,
      [this](size_t i, const std::string &) {
        // The entry in progress is selected, so the list shows it.
        if (QListWidgetItem *item = lsbFichiersCSV->item(static_cast<int>(i))) {
          lsbFichiersCSV->setCurrentItem(item);
          lsbFichiersCSV->scrollToItem(item);
        }
      },
      FExecutor, progress);
}

// Converts the selected file; with none selected, nothing happens.
void TdlgTraitementDonnees6Min::Button3Click() {
  QListWidgetItem *item = lsbFichiersCSV->currentItem();
  if (!item || !item->isSelected())
    return;
  ConvertFile6Min(FDossier, item->text().toStdString(), FExecutor);
}

void TdlgTraitementDonnees6Min::Button1Click() {
  editResult->setValue(IndexOfList(Edit1->text().toStdString(), {"66", "Débit", "Vitesse", "Taux"}));
}

void TdlgTraitementDonnees6Min::Button2Click() {
  const double dt = GetDateTimeFromFrenchFormat(editDate1->text().toStdString(), editTime1->text().toStdString());
  ShowMessage(this, DateTimeToStr(dt));
}

void TdlgTraitementDonnees6Min::Button4Click() { editResult->setValue(GetNatureMesure(Edit1->text().toStdString())); }
