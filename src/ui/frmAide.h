// The program's help: the French user guide, an HTML page with its pictures compiled into the
// program (":/aide/guide.html"), shown in a window of its own; and the "À propos" text (version,
// the libraries the program uses and their licences).
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

class TdlgGuide : public QDialog {
  Q_OBJECT
public:
  explicit TdlgGuide(QWidget *parent = nullptr);
  QTextBrowser *Browser;
};

// The guide's address among the program's resources.
inline constexpr const char *kGuideUrl = "qrc:/aide/guide.html";

// "À propos de Tessarel": the version and the licences, as rich text.
QString AboutText();
