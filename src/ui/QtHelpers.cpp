/*
 * Converts colours between the program's 0x00BBGGRR values and QColor, builds the number and text
 * boxes, installs Qt's French texts, and runs work on another thread while this one keeps handling
 * events. The number box's validator and its value reading share Read, so a text it accepts is the
 * value it stores.
 */
#include "ui/QtHelpers.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QTranslator>

#include <limits>

// Red sits in the low byte: kRed 0x000000FF gives QColor(255, 0, 0), and FromQColor turns that
// back into 0x000000FF.
QColor ToQColor(TGraphicsColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TGraphicsColor FromQColor(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

namespace {

// A decimal comma or a period, never a thousands separator: French users type "12,5", and the
// spin box's own reading in the C locale would take the comma for a group separator (125).
class TNumberBox : public QDoubleSpinBox {
public:
  using QDoubleSpinBox::QDoubleSpinBox;

protected:
  // Invalid refuses the keystroke, and Intermediate keeps the text without taking its value. With
  // 2 decimals, "-12,5" scans as 3 digits and 1 decimal, reads -12.5 and is Acceptable; "1,234"
  // has 3 decimals and is Invalid; "-" alone has no digit and is Intermediate.
  QValidator::State validate(QString &input, int & /*pos*/) const override {
    qsizetype i = input.startsWith('-') || input.startsWith('+') ? 1 : 0;
    int digits = 0, decimals = 0;
    bool separator = false;
    for (; i < input.size(); ++i) {
      const QChar c = input[i];
      // Only ASCII digits are let through, so Read gets only characters the C locale reads.
      if (c.isDigit() && c.unicode() < 128) {
        ++digits;
        decimals += separator;
      } else if ((c == ',' || c == '.') && !separator) {
        separator = true;
      } else {
        return QValidator::Invalid;
      }
    }
    if (decimals > this->decimals())
      return QValidator::Invalid;
    if (digits == 0)
      return QValidator::Intermediate;
    bool ok = false;
    const double v = Read(input, &ok);
    if (!ok)
      return QValidator::Invalid;
    return v < minimum() || v > maximum() ? QValidator::Intermediate : QValidator::Acceptable;
  }
  void fixup(QString & /*input*/) const override {} // no separator to take out
  double valueFromText(const QString &text) const override { return Read(text, nullptr); }
  QString textFromValue(double value) const override { return QLocale::c().toString(value, 'f', decimals()); }

private:
  // The text is taken by value, so replacing the comma changes only this copy.
  static double Read(QString text, bool *ok) { return QLocale::c().toDouble(text.replace(',', '.'), ok); }
};

} // namespace

QDoubleSpinBox *NumberBox(QWidget *parent, const char *name, double value) {
  auto *box = new TNumberBox(parent);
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

QTranslator *InstallQtFrench(QCoreApplication &app) {
  auto *translator = new QTranslator(&app);
  // When the file cannot be loaded, no translator is installed and Qt's untranslated texts stay.
  if (!translator->load("qtbase_fr", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

std::exception_ptr RunWhileHandlingEvents(Workers &running, const std::function<void()> &work) {
  std::exception_ptr failure;
  QEventLoop loop;
  // When the work ends, the loop that waits for it ends too.
  running = Executor().Start(1, [&](size_t) {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // The quit is queued to the loop's thread. If the work ends before exec starts, the quit waits
    // in the queue and ends the loop as soon as it runs.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Joins the worker before failure and loop, which its lambda holds by reference, go out of
  // scope.
  running.Wait();
  return failure;
}
