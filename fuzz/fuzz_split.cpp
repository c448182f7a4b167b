// Split and SplitHuge: fields at fixed positions, trimmed, nothing lost below the caps.
#include "FuzzSupport.h"
#include "base/GPFunctions.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  // The first byte is the separator and the rest is the text: ",a, b" gives separator ',' and
  // fields "a" and " b", trimmed to "a" and "b".
  std::string_view sep(reinterpret_cast<const char *>(data), 1);
  std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (sep[0] == ' ')
    return 0; // never passed by the program

  // Reference split: n separators give n + 1 fields, empty ones are kept, and an empty text gives
  // one empty field.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(sep, start);
    fields.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos)
      break;
    start = p + 1;
  }
  TStringArray r = Split(text, sep);
  // Split has 65 slots, each of which must be trimmed. When the fields fit, slot i is field i
  // trimmed and the slots past them are empty.
  for (int i = 0; i < 65; ++i) {
    FUZZ_CHECK(IsTrimmed(r[i]));
    if (fields.size() <= 65)
      FUZZ_CHECK(r[i] == (i < static_cast<int>(fields.size()) ? Trim(fields[i]) : ""));
  }
  THugeStringArray h = SplitHuge(text, sep);
  // SplitHuge is checked the same way, up to 10001 fields.
  for (int i = 0; i < static_cast<int>(fields.size()) && i < 10001; ++i) {
    FUZZ_CHECK(IsTrimmed(h[i]));
    if (fields.size() <= 10001)
      FUZZ_CHECK(h[i] == Trim(fields[i]));
  }
  return 0;
}
