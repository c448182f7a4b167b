/*
 * Builds the help window, a text browser filling the dialog and opened on the guide among the
 * compiled resources. Also builds the rich text of the about box, with the program's version and
 * the Qt version it runs with.
 */
#include "ui/frmAide.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QtGlobal>

#ifndef TESSAREL_VERSION
#define TESSAREL_VERSION "0.1.0"
#endif

// Outside any namespace: the resources of a static library are registered by hand, once.
static void RegisterGuide() { Q_INIT_RESOURCE(aide); }

TdlgGuide::TdlgGuide(QWidget *parent) : QDialog(parent) {
  // The first window built registers the guide's resources, before the browser loads kGuideUrl.
  [[maybe_unused]] static const bool registered = (RegisterGuide(), true);
  setObjectName("dlgGuide");
  setWindowTitle(QString::fromUtf8("Guide d'utilisation"));
  Browser = new QTextBrowser(this);
  Browser->setObjectName("Browser");
  // Links in the guide open inside the browser itself.
  Browser->setOpenExternalLinks(false);
  Browser->setSource(QUrl(QString::fromLatin1(kGuideUrl)));
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(Browser);
  resize(820, 640);
}

QString AboutText() {
  return QString::fromUtf8("<h3>Tessarel %1</h3>"
                           "<p>Préparation des zones d'un modèle de trafic routier.</p>"
                           "<p>Tessarel utilise :</p><ul>"
                           "<li>Qt %2 : LGPL version 3</li>"
                           "<li>GDAL : licence MIT/X</li>"
                           "<li>PROJ : licence MIT/X</li>"
                           "<li>GEOS : LGPL version 2.1</li>"
                           "<li>pugixml : licence MIT</li></ul>")
      .arg(QString::fromLatin1(TESSAREL_VERSION), QString::fromLatin1(qVersion()));
}
