#include "ui/MainFrm.h"
#include "ui/QtHelpers.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

// Files named on the command line (as the desktop opens them) open once the window is shown, each
// with the command for its kind.
int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InstallQtFrench(app); // the dialogs speak French beside the window, when the translations exist
  TForm1 form;
  form.show();
  const QStringList files = app.arguments().mid(1);
  QTimer::singleShot(0, &form, [&form, files] {
    for (const QString &f : files)
      form.OpenFile(f.toStdString());
  });
  return app.exec();
}
