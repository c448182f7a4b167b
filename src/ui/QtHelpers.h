// Small pieces every window builds the same way: colours between the program's 0x00BBGGRR values
// and Qt, the number box, the one-line text box.
#pragma once

#include "base/MyTypes.h"
#include "base/Parallel.h"

#include <QColor>
#include <QRect>

#include <exception>
#include <functional>

class QCoreApplication;
class QDoubleSpinBox;
class QLineEdit;
class QTranslator;
class QWidget;

// The colours the views draw with (0x00BBGGRR).
inline constexpr TGraphicsColor kWhite = 0x00FFFFFF;
inline constexpr TGraphicsColor kSilver = 0x00C0C0C0;
inline constexpr TGraphicsColor kGrey = 0x00808080;
inline constexpr TGraphicsColor kRed = 0x000000FF;
inline constexpr TGraphicsColor kBlue = 0x00FF0000;

QColor ToQColor(TGraphicsColor c);
TGraphicsColor FromQColor(const QColor &c);

// A box holding a 64-bit float with no lower or upper limit, shown right-aligned with two
// decimals and a period whatever the locale, without arrows. It takes a decimal comma or a
// period, and no thousands separator.
QDoubleSpinBox *NumberBox(QWidget *parent, const char *name, double value);

// A one-line text box holding text (UTF-8).
QLineEdit *TextBox(QWidget *parent, const char *name, const char *text, const QRect &geometry);

// Runs `work` on a thread of its own, held in `running` meanwhile, while this thread handles its
// events; returns once it ended, with what it threw (null when nothing).
std::exception_ptr RunWhileHandlingEvents(Workers &running, const std::function<void()> &work);

// Qt's own texts in French (file dialogs, Yes and No, ...) from qtbase_fr.qm of Qt's translations
// folder: the translator installed in app, or null when the file is missing.
QTranslator *InstallQtFrench(QCoreApplication &app);
