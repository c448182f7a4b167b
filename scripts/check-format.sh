#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what .clang-format makes of it.
# `scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/tessarel-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/tessarel-format.$$ | cut -d: -f1 | sort -u | sed 's/^/  not formatted: /'
  rm -f /tmp/tessarel-format.$$
  echo "Run scripts/check-format.sh --fix (clang-format with the repository's .clang-format)." >&2
  exit 1
fi
rm -f /tmp/tessarel-format.$$
echo "format: ${#files[@]} files follow .clang-format"
