#include "ui/QtHelpers.h"

#include <QDoubleSpinBox>
#include <QLineEdit>

#include <limits>

QColor ToQColor(TGraphicsColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TGraphicsColor FromQColor(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QDoubleSpinBox *NumberBox(QWidget *parent, const char *name, double value) {
  auto *box = new QDoubleSpinBox(parent);
  box->setObjectName(name);
  box->setLocale(QLocale::c());
  box->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  box->setDecimals(2);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  box->setValue(value);
  return box;
}

QLineEdit *TextBox(QWidget *parent, const char *name, const char *text, const QRect &geometry) {
  auto *e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setObjectName(name);
  e->setGeometry(geometry);
  return e;
}
