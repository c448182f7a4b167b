// The general key/value extraction of tag lines such as `<tag k="highway" v="primary" />`: the
// plain form that the road-section reader's line scanner must match, for the tests, the fuzz
// targets and the benchmarks. The program itself reads tags through the scanner.
#pragma once

#include "base/MyTypes.h"

#include <string>
#include <string_view>

// One `key=value` item: the first word before "=" dropped when there are several ("<tag k" gives
// "k"), quotes and ">" in the value turned into blanks, both trimmed; the empty pair without "=".
TCleValeur ExtractCleValeur(std::string_view S);
// An attribute list into up to 65 pairs: a quote followed by a blank ends an attribute, so values
// may hold blanks.
TCleValeurArray SplitClesValeurs(std::string_view S);
// The value of the first pair whose key, trimmed, is qK trimmed (case-sensitive); "" when none.
std::string FindValueByCle(const TCleValeurArray &aKV, std::string_view qK);
// A tag element: the values of its first two attributes, whatever their names.
TCleValeur ExtractKVTag(std::string_view T);
// Value := KV.V when KV.K trimmed is Cle trimmed (true), else "" (false).
bool ExtractTagValueByKey(const TCleValeur &KV, std::string_view Cle, std::string &Value);
