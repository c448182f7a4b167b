#include "ui/MainFrm.h"
#include "ui/QtHelpers.h"

#include <QApplication>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InstallQtFrench(app); // the dialogs speak French beside the window, when the translations exist
  TForm1 form;
  form.show();
  return app.exec();
}
