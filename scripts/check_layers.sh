#!/usr/bin/env bash
# Checks the include rule of the layers (cmake/Layers.cmake) in the sources:
# every quoted include names a folder the including file's layer may use, and
# none climbs out with "..". The build enforces the same through the layer
# trees; this catches what a tree cannot see. Prints each breach; exit 1 when
# there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

machine="core cpu ppu apu mappers base"
declare -A allowed=(
  [base]="base"
  [core]=$machine [cpu]=$machine [ppu]=$machine [apu]=$machine [mappers]=$machine
  [platform]="platform base"
  [screen]="screen $machine"
  [wm50]="wm50 platform screen $machine"
  [frontends/headless]="frontends screen $machine"
  [frontends/libretro]="frontends screen $machine"
  [frontends]="frontends wm50 platform screen $machine"
)

status=0
for dir in "${!allowed[@]}"; do
  for file in "$dir"/*.cpp "$dir"/*.h; do
    [ -f "$file" ] || continue
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%\"*}
      case $target in
        ../* | */../*)
          echo "$file: $line: climbs out of its folder"
          status=1
          continue ;;
        */*) ;;
        *) continue ;;  # a file beside the includer
      esac
      top=${target%%/*}
      ok=0
      for a in ${allowed[$dir]}; do [ "$top" = "$a" ] && ok=1; done
      if [ $ok = 0 ]; then
        echo "$file: $line: $dir may not include $top/"
        status=1
      fi
    done < <(grep -h '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done
done
[ $status = 0 ] && echo "layer includes: every include stays inside its layer"
exit $status
