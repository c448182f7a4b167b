// The main window's files: the folder its file dialogs start in, the recent files of "Fichier",
// files dropped on the window, and the error box of an import that read nothing.
#include "ui/MainFrm.h"

#include "app/InputFiles.h"
#include "base/Errors.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace {

const char *const kCleDernierDossier = "Fichiers/DernierDossier";
const char *const kCleFichiersRecents = "Fichiers/Recents";
const char *const kCleGeometrie = "Fenetre/Geometrie";
const char *const kClePage = "Fenetre/Page";

// The first local file of a drag, or "".
std::string DraggedFile(const QMimeData *mime) {
  if (!mime || !mime->hasUrls())
    return "";
  for (const QUrl &url : mime->urls())
    if (url.isLocalFile())
      return url.toLocalFile().toStdString();
  return "";
}

} // namespace

// The command that opens each kind of file.
QAction *TForm1::CommandFor(TInputKind kind) const {
  switch (kind) {
  case TInputKind::Polygones:
    return acLoadFichierPolygone;
  case TInputKind::ZonesOrvane:
    return acLoadOrvaneZones;
  case TInputKind::KML:
    return acOuvrirKML;
  case TInputKind::OSM:
    return acLoadOSMFile;
  case TInputKind::CoucheSIG:
    return acImporterCoucheSIG;
  case TInputKind::Unknown:
    break;
  }
  return nullptr;
}

std::optional<std::string> TForm1::ChooseFile(TFileRequest request) {
  if (FOpeningFile) {
    std::optional<std::string> f = std::move(FOpeningFile);
    FOpeningFile.reset();
    return f;
  }
  return ChooseFileFromLastFolder(this, std::move(request));
}

// Any window's file dialog, starting in the folder last used; the folder of the choice is kept.
std::optional<std::string> TForm1::ChooseFileFromLastFolder(QWidget *parent, TFileRequest request) {
  QSettings settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  const QString last = settings.value(kCleDernierDossier).toString();
  if (!last.isEmpty() && QFileInfo(last).isDir())
    request.InitialDir = last.toStdString();
  std::optional<std::string> f = Dialogs.ChooseFile(parent, request);
  if (f) {
    const QFileInfo chosen(QString::fromStdString(*f));
    settings.setValue(kCleDernierDossier,
                      request.Kind == TFileRequest::Folder ? chosen.absoluteFilePath() : chosen.absolutePath());
  }
  return f;
}

// Size, place and the page in front as the window was last closed.
void TForm1::RestoreWindowState() {
  const QSettings settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  if (const QByteArray geometry = settings.value(kCleGeometrie).toByteArray(); !geometry.isEmpty())
    restoreGeometry(geometry);
  if (auto *page = PageControl1->findChild<QWidget *>(settings.value(kClePage).toString());
      page && PageControl1->indexOf(page) >= 0)
    PageControl1->setCurrentWidget(page);
}

void TForm1::SaveWindowState() {
  QSettings settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  settings.setValue(kCleGeometrie, saveGeometry());
  settings.setValue(kClePage, PageControl1->currentWidget()->objectName());
}

void TForm1::ImportDone(const std::string &fileName, bool read, const char *what, bool xml,
                        const std::string &otherwise) {
  if (!read)
    throw FileError(fileName, ImportFailedMessage(what, fileName, NothingReadReason(fileName, xml, otherwise)));
  AddRecentFile(fileName);
}

void TForm1::OpenFile(const std::string &fileName) {
  if (Busy())
    return;
  Dialogs.Guard(this, [&] {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) {
      // A recent file that is gone leaves the list.
      std::vector<std::string> recent = RecentFiles();
      std::erase(recent, QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString());
      SetRecentFiles(recent);
      throw FileError(fileName, "Fichier introuvable : \"" + fileName + "\"");
    }
    QAction *command = CommandFor(InputKindOf(fileName));
    if (!command)
      throw FileError(fileName, "Type de fichier non reconnu : \"" + fileName +
                                    "\" (fichier polygone, fichier de zones Orvane, KML ou OSM attendu)");
    FOpeningFile = fileName;
    command->trigger();
    FOpeningFile.reset();
  });
}

// --- recent files ---

std::vector<std::string> TForm1::RecentFiles() const {
  const QSettings settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  // The first eight only, whatever the file holds: a list grown by hand or by another program
  // would otherwise fill the menu, one entry per file, at every start.
  const QStringList stored = settings.value(kCleFichiersRecents).toStringList();
  std::vector<std::string> files;
  for (qsizetype i = 0; i < stored.size() && i < kMaxRecentFiles; ++i)
    files.push_back(stored[i].toStdString());
  return files;
}

void TForm1::AddRecentFile(const std::string &fileName) {
  const std::string f = QFileInfo(QString::fromStdString(fileName)).absoluteFilePath().toStdString();
  std::vector<std::string> files = RecentFiles();
  std::erase(files, f);
  files.insert(files.begin(), f);
  if (files.size() > size_t(kMaxRecentFiles))
    files.resize(kMaxRecentFiles);
  SetRecentFiles(files);
}

void TForm1::SetRecentFiles(const std::vector<std::string> &files) {
  QStringList list;
  for (const std::string &f : files)
    list << QString::fromStdString(f);
  QSettings settings(QString::fromStdString(SettingsFile), QSettings::IniFormat);
  settings.setValue(kCleFichiersRecents, list);
  settings.sync();
  FillRecentFilesMenu();
}

void TForm1::FillRecentFilesMenu() {
  mnuFichiersRecents->clear();
  int n = 0;
  for (const std::string &f : RecentFiles()) {
    const QString path = QString::fromStdString(f);
    QAction *a = mnuFichiersRecents->addAction(QString("&%1 %2").arg(++n).arg(QString(path).replace('&', "&&")));
    a->setData(path);
    a->setStatusTip(path);
    connect(a, &QAction::triggered, this, [this, f] { OpenFile(f); });
  }
  mnuFichiersRecents->setEnabled(!Busy() && n > 0);
}

// --- files dropped on the window ---

// A dropped file is taken as a copy whatever the source proposes: a move would let the program
// it comes from delete it.
void TForm1::dragEnterEvent(QDragEnterEvent *e) {
  if (!Busy() && (e->possibleActions() & Qt::CopyAction) && !DraggedFile(e->mimeData()).empty()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
}

void TForm1::dropEvent(QDropEvent *e) {
  const std::string f = DraggedFile(e->mimeData());
  if (f.empty() || Busy() || !(e->possibleActions() & Qt::CopyAction))
    return;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  // Opened once the drop is over: the program the file comes from does not wait for the import.
  QTimer::singleShot(0, this, [this, f] { OpenFile(f); });
}
