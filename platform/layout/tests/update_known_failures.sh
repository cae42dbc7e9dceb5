#!/usr/bin/env bash
# Rewrites known_failures.txt from a run of the conformance test.
# Usage: update_known_failures.sh <path to tsr_layout_tests>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

{
  echo "# Conformance records the engine does not pass yet, one name a line."
  echo "# The conformance test fails on any failure not listed here and on any"
  echo "# listed record that passes, so this list only shrinks."
  { LAYOUT_REPORT_ALL=1 "$1" --gtest_filter=Conformance.* 2>&1 || true; } | grep -oE '^(flex|grid|gridflex|leaf)/[A-Za-z0-9_]+' | sort -u || true
} > "$here/known_failures.txt.new"
mv "$here/known_failures.txt.new" "$here/known_failures.txt"
grep -vc '^#' "$here/known_failures.txt" || true
