#!/usr/bin/env bash
# web_test.sh SOURCE_DIR SITE_DIR RUNNER ROMS_DIR DEMO: builds the page into
# SITE_DIR and runs the page test on it.
set -euo pipefail
source=$1 site=$2 runner=$3 roms=$4 demo=$5
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! bash "$source/scripts/web.sh" "$site" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
exec python3 "$source/tests/web/page_test.py" --site "$site" --runner "$runner" --roms "$roms" --demo "$demo"
