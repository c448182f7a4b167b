/*
 * Checks two helpers. NumberBox builds a spin box that takes a decimal comma or a period and shows
 * two decimals. InstallQtFrench loads Qt's own French catalogue into the application and returns
 * the translator, or null when the catalogue cannot be loaded. The French test removes and deletes
 * its translator at the end, then checks that a message box button reads "&Yes" again.
 */
#include "ui/QtHelpers.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

// What a user types in a number box: a decimal comma or a period, never a thousands separator;
// what the box cannot take is refused as typed.
TEST(NumberBox, TakesADecimalCommaOrAPeriod) {
  // Each row is typed over the whole selected text and confirmed with Return; value is what the
  // box then holds, and shown is its text afterwards. The box keeps two decimals, so "1,234" ends
  // as 1.23 and "12.50" is shown for 12.5.
  struct Row {
    const char *typed;
    double value;
    const char *shown; // once typing is over
  };
  const Row rows[] = {
      {"12,5", 12.5, "12.50"}, {"12.5", 12.5, "12.50"},      {",5", 0.5, "0.50"},     {"-0,25", -0.25, "-0.25"},
      {"1,234", 1.23, "1.23"}, {"1.000,5", 1.0, "1.00"},     {"1,2,3", 1.23, "1.23"}, {"abc7", 7.0, "7.00"},
      {"12,", 12.0, "12.00"},  {"1 000", 1000.0, "1000.00"},
  };
  QWidget parent;
  QDoubleSpinBox *box = NumberBox(&parent, "box", 20.0);
  parent.show();
  EXPECT_EQ(box->text(), "20.00");
  for (const Row &r : rows) {
    // Back to 20 before each row, so every entry starts from the same value and the same text.
    box->setValue(20.0);
    box->selectAll();
    QTest::keyClicks(box, r.typed);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box->value(), r.value) << r.typed;
    EXPECT_EQ(box->text().toStdString(), r.shown) << r.typed;
  }
  // A seven-digit value is shown with no grouping: "1234567.50".
  box->setValue(1234567.5);
  EXPECT_EQ(box->text(), "1234567.50");
}

// Qt's own dialogs speak French beside the French window.
TEST(QtFrench, DialogsAndButtonsInFrench) {
  // The failure message names the Debian package that ships qtbase_fr.qm, so a missing catalogue
  // is told apart from a wrong translation.
  QTranslator *translator = InstallQtFrench(*QCoreApplication::instance());
  ASSERT_NE(translator, nullptr) << "qtbase_fr.qm missing (Debian package qt6-translations-l10n)";
  QMessageBox box(QMessageBox::Question, "", "Quitter", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Oui");
  EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Non");
  QFileDialog open;
  // DontUseNativeDialog makes the labels come from Qt's own dialog widget, whose texts the loaded
  // catalogue translates.
  open.setOption(QFileDialog::DontUseNativeDialog);
  open.setAcceptMode(QFileDialog::AcceptOpen);
  EXPECT_EQ(open.labelText(QFileDialog::Accept), "&Ouvrir");
  EXPECT_EQ(open.labelText(QFileDialog::Reject), "Annuler");
  QFileDialog save;
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.setAcceptMode(QFileDialog::AcceptSave);
  EXPECT_EQ(save.labelText(QFileDialog::Accept), "&Enregistrer");
  EXPECT_TRUE(
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").contains("existe"));
  // The translator is removed before it is deleted; the last check then reads a button text built
  // after the removal.
  QCoreApplication::removeTranslator(translator);
  delete translator;
  EXPECT_EQ(QMessageBox(QMessageBox::Question, "", "", QMessageBox::Yes).button(QMessageBox::Yes)->text(), "&Yes");
}
