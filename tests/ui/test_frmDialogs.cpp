/*
 * Checks three dialog helpers. QtNameFilters turns a "description|patterns|…" filter string into
 * Qt name filters. FilterSuffix takes the extension of a Qt filter's first pattern.
 * TDialogs::Guard runs a callable and hands the message of an exception it throws to ShowError, so
 * the caller goes on.
 */
#include "ui/frmDialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Dialogs, FiltersBecomeQtNameFilters) {
  struct Case {
    const char *filter;
    QStringList expected;
  };
  // Descriptions and pattern lists alternate. Semicolons between patterns become spaces, and a
  // description with no parentheses gets its patterns added: "Fichiers OSM|*.osm" gives "Fichiers
  // OSM (*.osm)". An empty string gives no filter.
  const Case cases[] = {
      {"", {}},
      {"Fichiers TXT (*.txt)|*.txt|Tous (*.*)|*.*", {"Fichiers TXT (*.txt)", "Tous (*.*)"}},
      {"Fichiers OSM|*.osm", {"Fichiers OSM (*.osm)"}},
      {"Images (*.png;*.jpg)|*.png;*.jpg", {"Images (*.png *.jpg)"}},
      // The patterns already written as Qt writes them are not repeated.
      {"Regroupement (*.txt *.csv)|*.txt;*.csv|Tous (*.*)|*.*", {"Regroupement (*.txt *.csv)", "Tous (*.*)"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

// A name typed without extension in a save dialog takes the chosen file type's.
TEST(Dialogs, TheChosenFileTypeGivesTheExtension) {
  // Only the first pattern counts: "*.png *.jpg" gives png. "*.*" and a filter without parentheses
  // give an empty suffix.
  const std::pair<const char *, const char *> cases[] = {{"Shapefile (*.shp)", "shp"},
                                                         {"GeoPackage (*.gpkg)", "gpkg"},
                                                         {"Images (*.png *.jpg)", "png"},
                                                         {"Tous (*.*)", ""},
                                                         {"Sans motif", ""}};
  for (const auto &[filter, suffix] : cases)
    EXPECT_EQ(FilterSuffix(filter).toStdString(), suffix) << filter;
}

TEST(Dialogs, GuardShowsTheEscapedErrorAndGoesOn) {
  QStringList shown;
  TDialogs d;
  // ShowError is replaced so the message is recorded and no box opens.
  d.ShowError = [&](QWidget *, const QString &m) { shown << m; };
  bool after = false;
  d.Guard(nullptr, [] { throw std::runtime_error("Impossible d'ouvrir « x.txt »"); });
  // The second Guard still runs its callable, so an earlier failure stops nothing that follows.
  d.Guard(nullptr, [&] { after = true; });
  EXPECT_EQ(shown, QStringList{"Impossible d'ouvrir « x.txt »"});
  EXPECT_TRUE(after);
}
