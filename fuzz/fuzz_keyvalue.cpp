// ExtractCleValeur and SplitClesValeurs: trimmed pairs, values free of quotes and '>'.
#include "FuzzSupport.h"
#include "support/KeyValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  TCleValeur kv = ExtractCleValeur(text);
  FUZZ_CHECK(IsTrimmed(kv.K) && IsTrimmed(kv.V));
  FUZZ_CHECK(kv.V.find('"') == std::string::npos && kv.V.find('>') == std::string::npos);
  // Without '=' there is no pair, so the key and value both come back empty.
  if (text.find('=') == std::string_view::npos)
    FUZZ_CHECK(kv.K.empty() && kv.V.empty());
  TCleValeurArray all = SplitClesValeurs(text);
  for (const auto &p : all)
    FUZZ_CHECK(IsTrimmed(p.K) && IsTrimmed(p.V));
  TCleValeur tag = ExtractKVTag(text);
  // The tag's key and value are the values of the first two pairs that SplitClesValeurs finds.
  FUZZ_CHECK(tag.K == all[0].V && tag.V == all[1].V);
  std::string value;
  // Looking up the tag by its own key must succeed and give its value.
  FUZZ_CHECK(ExtractTagValueByKey(tag, tag.K, value) && value == tag.V);
  return 0;
}
