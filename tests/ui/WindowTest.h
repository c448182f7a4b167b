// The fixture the main window's tests share: a window whose dialogs answer from the test and record
// what they were asked, its settings in a folder of its own.
#pragma once

#include "support/TestSupport.h"
#include "ui/MainFrm.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    QApplication::setQuitOnLastWindowClosed(false);
    ClearJournal();
    form = std::make_unique<TForm1>();
    form->SettingsFile = settingsDir.file("tessarel.ini");
    form->Dialogs.ChooseFile = [this](QWidget *, const TFileRequest &r) {
      requests.push_back(r);
      return answerFile;
    };
    form->Dialogs.AskYesNo = [this](QWidget *, const QString &text) {
      questions << text;
      return answerYes;
    };
    form->Dialogs.ShowError = [this](QWidget *, const QString &m) { errors << m; };
    form->show();
  }
  void TearDown() override {
    form.reset();
    ClearJournal();
  }
  Workspace &W() { return form->Work(); }
  static bool Logged(const std::string &line) {
    const auto all = JournalLines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  TempDir settingsDir;
  std::unique_ptr<TForm1> form;
  // What the file dialogs answer, and the requests they were given.
  std::optional<std::string> answerFile;
  std::vector<TFileRequest> requests;
  // What the yes/no questions answer, and their texts.
  bool answerYes = false;
  QStringList questions;
  QStringList errors;
};
