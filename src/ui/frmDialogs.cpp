/*
 * Supplies the standard functions behind TDialogs: a configured QFileDialog, a Yes/No question,
 * and a critical box, all titled with the application's display name. Also gives the program and
 * settings paths. The file dialog turns the "desc|patterns" filter into Qt name filters through
 * QtNameFilters, and on a save it follows the chosen filter's extension through FilterSuffix.
 */
#include "ui/frmDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString Title() { return QApplication::applicationDisplayName(); }

std::optional<std::string> StandardChooseFile(QWidget *parent, const TFileRequest &r) {
  QFileDialog dlg(parent);
  dlg.setDirectory(QString::fromStdString(r.InitialDir));
  switch (r.Kind) {
  case TFileRequest::Open:
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    break;
  case TFileRequest::Save:
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.ConfirmReplace);
    break;
  case TFileRequest::Folder:
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    break;
  }
  if (!r.Filter.empty())
    dlg.setNameFilters(QtNameFilters(r.Filter));
  // Qt takes the suffix without its period: ".txt" becomes "txt".
  if (!r.DefaultExt.empty()) {
    QString ext = QString::fromStdString(r.DefaultExt);
    if (ext.startsWith('.'))
      ext.remove(0, 1);
    dlg.setDefaultSuffix(ext);
  }
  // A name typed without extension takes the one of the file type chosen in the dialog.
  if (r.Kind == TFileRequest::Save && !r.DefaultExt.empty())
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &f) {
      if (const QString suffix = FilterSuffix(f); !suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    });
  if (!r.FileName.empty())
    dlg.selectFile(QString::fromStdString(r.FileName));
  // Cancel, and an accepted dialog with no file, both give nullopt.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return std::nullopt;
  return QDir::toNativeSeparators(dlg.selectedFiles().first()).toStdString();
}

bool StandardAskYesNo(QWidget *parent, const QString &text) {
  // No is the default button, so pressing Enter declines.
  return QMessageBox::question(parent, Title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void StandardShowError(QWidget *parent, const QString &message) {
  QMessageBox::critical(parent, Title(), message, QMessageBox::Ok);
}

} // namespace

TDialogs TDialogs::Standard() { return {StandardChooseFile, StandardAskYesNo, StandardShowError}; }

void ShowPlainMessage(QWidget *parent, const QString &text) {
  QMessageBox box(QMessageBox::NoIcon, Title(), text, QMessageBox::Ok, parent);
  box.exec();
}

std::string ProgramDirectory() {
  QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  // The separator is added only when missing, so a root folder keeps a single one.
  if (!dir.endsWith(QDir::separator()))
    dir += QDir::separator();
  return dir.toStdString();
}

std::string SettingsFilePath() {
  // An unset or empty TESSAREL_CONFIG_DIR falls back to the user's configuration folder.
  QString dir = qEnvironmentVariable("TESSAREL_CONFIG_DIR");
  if (dir.isEmpty())
    dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/tessarel";
  return (dir + "/tessarel.ini").toStdString();
}

TFileRequest ProgramFolderRequest(TFileRequest::TKind kind, const char *filter, const char *defaultExt) {
  TFileRequest r;
  r.Kind = kind;
  r.InitialDir = ProgramDirectory();
  r.Filter = filter;
  r.DefaultExt = defaultExt;
  return r;
}

QString FilterSuffix(const QString &nameFilter) {
  // Captures the first "(*.ext" followed by a space or ")": "Shapefile (*.shp)" gives "shp". "Tous
  // (*.*)" gives nothing, since "*" is outside the character class.
  static const QRegularExpression first(QStringLiteral("\\(\\*\\.([A-Za-z0-9_]+)[ )]"));
  const QRegularExpressionMatch m = first.match(nameFilter);
  return m.hasMatch() ? m.captured(1) : QString();
}

QStringList QtNameFilters(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  // Parts are taken in pairs, and an odd trailing part is dropped. "Images
  // (*.png;*.jpg)|*.png;*.jpg" loses its parentheses and gets "(*.png *.jpg)" instead, while
  // "Tabs|*.a;*.b" gives "Tabs (*.a *.b)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    const QString raw = parts[i + 1];
    const QString patterns = QString(raw).replace(';', ' ');
    // Qt reads the patterns from the parentheses that end the description; a description that
    // already ends with them keeps them once.
    if (desc.endsWith('(' + raw + ')'))
      out << desc.left(desc.size() - raw.size() - 2) + '(' + patterns + ')';
    else if (desc.endsWith('(' + patterns + ')'))
      out << desc;
    else
      out << desc + " (" + patterns + ')';
  }
  return out;
}
