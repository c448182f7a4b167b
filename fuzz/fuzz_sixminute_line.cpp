// ConvertToDonnees6Min and GetDateTimeFromFrenchFormat: a record only for a channel that begins
// with a digit, with a real calendar date and time of day.
#include "FuzzSupport.h"
#include "base/DateTime.h"
#include "traffic/SixMinuteRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  TDonnee6Minutes d;
  if (ConvertToDonnees6Min(text, d)) {
    FUZZ_CHECK(!d.LibCanal.empty() && d.LibCanal[0] >= '0' && d.LibCanal[0] <= '9');
    FUZZ_CHECK(d.Mois >= 1 && d.Mois <= 12 && d.Jour >= 1 && d.Jour <= 31);
    FUZZ_CHECK(d.Heure <= 23 && d.Minute <= 59 && d.Seconde <= 59);
    FUZZ_CHECK(d.NatureMesure <= 3 && d.IsVacances <= 1);
  } else {
    FUZZ_CHECK(d.LibCanal.empty() || !(d.LibCanal[0] >= '0' && d.LibCanal[0] <= '9'));
  }
  size_t half = size / 2;
  double dt = GetDateTimeFromFrenchFormat(text.substr(0, half), text.substr(half));
  if (dt != 0.0) {
    int y, mo, da, h, mi, s;
    DecodeDateTime(dt, y, mo, da, h, mi, s);
    FUZZ_CHECK(y >= 1 && y <= 9999 && mo >= 1 && mo <= 12 && da >= 1 && da <= 31 && h <= 23 && mi <= 59 && s <= 59);
    FUZZ_CHECK(EncodeDateTime(y, mo, da, h, mi, s) == dt);
  }
  return 0;
}
