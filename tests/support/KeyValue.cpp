/*
 * Parses key="value" text into key/value pairs: SplitClesValeurs cuts a tag into pieces,
 * ExtractCleValeur splits each piece at its first '=', and FindValueByCle and ExtractTagValueByKey
 * match a pair by its trimmed key.
 */
#include "support/KeyValue.h"

#include "base/GPFunctions.h"

#include <algorithm>

TCleValeur ExtractCleValeur(std::string_view S) {
  TCleValeur r;
  std::string W;
  W.reserve(S.size() + 2);
  W += ' ';
  W += S;
  W += ' ';
  // Text without '=' gives an empty pair.
  size_t P = W.find('=');
  if (P == std::string::npos)
    return r;
  std::string_view KeyPart = std::string_view(W).substr(0, P);
  std::string ValPart = W.substr(P + 1);
  // Drops the first word of the key part: "<tag k" becomes " k". Q counts on the trimmed text
  // but cuts the untrimmed one, which starts with the added space.
  std::string_view trimmedKey = Trim(KeyPart);
  size_t Q = trimmedKey.find(' ');
  if (Q != std::string_view::npos)
    KeyPart.remove_prefix(std::min(KeyPart.size(), Q + 1));
  // Blanking quotes and '>' lets the trim drop them: "highway\"> " gives highway.
  for (char &c : ValPart)
    if (c == '"' || c == '>')
      c = ' ';
  r.K = Trim(KeyPart);
  r.V = Trim(ValPart);
  return r;
}

TCleValeurArray SplitClesValeurs(std::string_view S) {
  std::string replaced;
  replaced.reserve(S.size());
  for (size_t i = 0; i < S.size(); ++i) {
    // A quote followed by a space ends a value, so both become one '~' where Split cuts.
    if (S[i] == '"' && i + 1 < S.size() && S[i + 1] == ' ') {
      replaced += '~';
      ++i;
    } else {
      replaced += S[i];
    }
  }
  TStringArray fields = Split(replaced, "~");
  TCleValeurArray r;
  for (int i = 0; i <= 64; ++i)
    r[i] = ExtractCleValeur(fields[i]);
  return r;
}

std::string FindValueByCle(const TCleValeurArray &aKV, std::string_view qK) {
  std::string_view key = Trim(qK);
  // The first pair whose key matches wins; no match gives an empty string.
  for (const auto &kv : aKV)
    if (Trim(kv.K) == key)
      return kv.V;
  return "";
}

TCleValeur ExtractKVTag(std::string_view T) {
  TCleValeurArray kv = SplitClesValeurs(T);
  return {kv[0].V, kv[1].V};
}

bool ExtractTagValueByKey(const TCleValeur &KV, std::string_view Cle, std::string &Value) {
  // Value is emptied even when the key does not match.
  Value.clear();
  if (Trim(KV.K) != Trim(Cle))
    return false;
  Value = KV.V;
  return true;
}
