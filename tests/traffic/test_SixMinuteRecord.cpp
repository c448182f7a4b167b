/*
 * Tests the reading of French dates and times, the codes of measurement kinds and the conversion
 * of a tab-separated six-minute line into a TDonnee6Minutes record.
 */
#include "traffic/SixMinuteRecord.h"

#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(SixMinuteRecord, FrenchDateTimes) {
  double dt = GetDateTimeFromFrenchFormat("18/12/2012", "19:38");
  EXPECT_DOUBLE_EQ(dt, EncodeDateTime(2012, 12, 18, 19, 38, 0));
  EXPECT_DOUBLE_EQ(GetDateTimeFromFrenchFormat(" 18-12-2012 ", " 19:38:27"), EncodeDateTime(2012, 12, 18, 19, 38, 27));
  // Each of these gives 0.0: a one-digit day, a two-digit year, 31 February, hour 24 and empty
  // fields.
  for (auto [d, t] : std::vector<std::pair<const char *, const char *>>{
           {"8/12/2012", "19:38"}, {"18/12/12", "19:38"}, {"31/02/2012", "19:38"}, {"18/12/2012", "24:00"}, {"", ""}})
    EXPECT_EQ(GetDateTimeFromFrenchFormat(d, t), 0.0) << d << " " << t;
}

TEST(SixMinuteRecord, Records) {
  EXPECT_EQ(GetNatureMesure("Débit"), 1);
  EXPECT_EQ(GetNatureMesure("Vitesse"), 2);
  EXPECT_EQ(GetNatureMesure("Taux"), 3);
  // Names must match exactly: lowercase "vitesse" gives 0.
  for (const char *s : {"Autre", "", "vitesse"})
    EXPECT_EQ(GetNatureMesure(s), 0) << s;

  TDonnee6Minutes D;
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tVitesse\t18/12/2012\t06:54\t87.5\tkm/h\tN", D));
  EXPECT_EQ(D.LibCanal, "12B");
  EXPECT_EQ(D.Mesure, 87.5);
  EXPECT_EQ(std::vector<int>({D.Annee, D.Mois, D.Jour, D.Heure, D.Minute, D.Seconde}),
            std::vector<int>({2012, 12, 18, 6, 54, 0}));
  EXPECT_EQ(D.NatureMesure, 2);
  EXPECT_EQ(D.IsVacances, 0);
  // "n.d." as the value gives -1, and "O" as the last field sets IsVacances to 1.
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tDébit\t18/12/2012\t06:54\tn.d.\tveh\tO", D));
  EXPECT_EQ(D.Mesure, -1.0);
  EXPECT_EQ(D.IsVacances, 1);
  // A comma decimal also gives -1; a line ending at the value leaves IsVacances at 0.
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t12B\tExt\tDébit\t18/12/2012\t06:54\t87,5", D));
  EXPECT_EQ(D.Mesure, -1.0);
  EXPECT_EQ(D.IsVacances, 0);
  // An unreadable date still accepts the line, with date fields 1899-12-30 at hour 0.
  EXPECT_TRUE(ConvertToDonnees6Min("ROC\t1\t2\t1\tExt\tDébit\tbad\t06:54\t1", D));
  EXPECT_EQ(std::vector<int>({D.Annee, D.Mois, D.Jour, D.Heure}), std::vector<int>({1899, 12, 30, 0}));
  EXPECT_FALSE(ConvertToDonnees6Min("ROC\t1\t2\tCanal\tExt", D));
  // After this rejected line with an empty channel, LibCanal is empty.
  EXPECT_FALSE(ConvertToDonnees6Min("ROC\t1\t2\t\tExt", D));
  EXPECT_EQ(D.LibCanal, "");
}
