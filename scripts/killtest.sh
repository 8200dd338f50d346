#!/usr/bin/env bash
# Kills a process storing battery saves in a loop with SIGKILL at random
# moments, ROUNDS times (default 1000), and prints
#   kills=N torn=M lost=K leftovers=L
# torn: a save holding neither the old nor a new complete save; lost: a save
# missing or cut off; leftovers: temporary files of killed stores that the
# next store did not clear. Every figure but kills must be 0.
# Uses the normal build in build/ (made when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-1000}"
if [[ ! -x build/tests/reliability_tests ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j 6 --target reliability_tests >/dev/null
fi
out="$(CORVANE_KILL_ROUNDS="$rounds" build/tests/reliability_tests \
  --gtest_filter=SaveUnderKill.KilledStoreLeavesTheOldOrTheNewSave 2>&1)" && status=0 || status=$?
line="$(grep -E '^kills=[0-9]+ ' <<<"$out" || true)"
if [[ -z "$line" ]]; then
  echo "$out" >&2
  echo "killtest: no result line" >&2
  exit 1
fi
echo "${line% (seed*}"
[[ $status -eq 0 ]] || { echo "$out" | grep -E 'Failure|round' >&2 || true; exit 1; }
