#include "ui/frmDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Dialogs, FiltersBecomeQtNameFilters) {
  struct Case {
    const char *filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"Fichiers TXT (*.txt)|*.txt|Tous (*.*)|*.*", {"Fichiers TXT (*.txt)", "Tous (*.*)"}},
      {"Fichiers OSM|*.osm", {"Fichiers OSM (*.osm)"}},
      {"Images (*.png;*.jpg)|*.png;*.jpg", {"Images (*.png *.jpg)"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

TEST(Dialogs, GuardShowsTheEscapedErrorAndGoesOn) {
  QStringList shown;
  TDialogs d;
  d.ShowError = [&](QWidget *, const QString &m) { shown << m; };
  bool after = false;
  d.Guard(nullptr, [] { throw std::runtime_error("Impossible d'ouvrir « x.txt »"); });
  d.Guard(nullptr, [&] { after = true; });
  EXPECT_EQ(shown, QStringList{"Impossible d'ouvrir « x.txt »"});
  EXPECT_TRUE(after);
}
