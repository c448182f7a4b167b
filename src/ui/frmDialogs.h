// What a window asks the user through standard dialogs: a file or folder, a Yes/No question, and
// the error box that shows an escaped error. Windows hold a TDialogs and ask only through it, so
// tests replace the three functions and drive commands with no real dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <string>

class QWidget;

struct TFileRequest {
  enum TKind { Open, Save, Folder };
  TKind Kind = Open;
  // Folder the dialog starts in.
  std::string InitialDir;
  // Proposed file name ("" for none).
  std::string FileName;
  // Filter written as "Fichiers TXT (*.txt)|*.txt|Tous (*.*)|*.*" ("" for none).
  std::string Filter;
  // Added when the user types a name without extension, e.g. ".txt" ("" for none).
  std::string DefaultExt;
  // Save: the dialog asks before it replaces an existing file.
  bool ConfirmReplace = true;
};

struct TDialogs {
  // The chosen file or folder (UTF-8), or nothing when the user cancels.
  std::function<std::optional<std::string>(QWidget *parent, const TFileRequest &request)> ChooseFile;
  // true for Yes.
  std::function<bool(QWidget *parent, const QString &text)> AskYesNo;
  std::function<void(QWidget *parent, const QString &message)> ShowError;

  // The platform's file dialog, question box and error box.
  static TDialogs Standard();

  // Runs a command; an error that escapes it is shown in the error box and the program goes on
  // with the state the command left.
  template <class F> void Guard(QWidget *parent, F &&command) const {
    try {
      command();
    } catch (const std::exception &e) {
      ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
      ShowError(parent, QStringLiteral("Erreur inconnue"));
    }
  }
};

// A plain message box with an OK button (the tool windows' messages).
void ShowPlainMessage(QWidget *parent, const QString &text);

// The folder of the program's executable file, with its trailing separator (UTF-8).
std::string ProgramDirectory();

// The windows' settings file: tessarel.ini in $TESSAREL_CONFIG_DIR, else in the user's
// configuration folder + "tessarel".
std::string SettingsFilePath();

// A request whose dialog starts in the program's folder.
TFileRequest ProgramFolderRequest(TFileRequest::TKind kind, const char *filter, const char *defaultExt = "");

// The extension a save takes under a name filter of a Qt file dialog: that of its first pattern
// ("shp" for "Shapefile (*.shp)"), "" for one that names none ("Tous (*.*)").
QString FilterSuffix(const QString &nameFilter);

// "Desc (*.a)|*.a|Tous (*.*)|*.*" as the name filters of a Qt file dialog.
QStringList QtNameFilters(const std::string &filter);
