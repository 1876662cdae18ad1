#!/usr/bin/env bash
# Runs a typical session on the real dialogs against the simulated controller and renders the
# manuals' pictures into docs/: the main dialog after loading docs/example.ini, the About box, and
# the register dialog after a READ. Prints the boxes the session showed and what the simulated
# controller then holds (`vivuraz-sim show`). Then the dashboard's pictures over a generated
# store of 2,000 units, taken by Debian's chromium (the browser of the dashboard's tests).
#   bash scripts/screenshots.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" dev morlind_walkthrough vivuraz_sim morlind_dashboard_program \
  dashboard_store_generator dashboard_test_store >/dev/null

work="$(mktemp -d)"
dashboard=""
cleanup() {
  if [ -n "$dashboard" ]; then kill "$dashboard" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/session" "$work/state"
cp "$root/docs/example.ini" "$work/session/"
# 4 KiB of raw firmware, the same bytes on every run.
perl -e 'print map { chr(($_ * 7 + 3) % 256) } 0 .. 4095' > "$work/session/firmware.bin"

export VIVURAZ_SIM_DIR="$work/state" QT_QPA_PLATFORM=offscreen
sim="$root/build/dev/vivuraz/vivuraz-sim"
"$sim" journal on
(cd "$work/session" && "$root/build/dev/docs/morlind_walkthrough" "$root/docs")
echo
echo '$ vivuraz-sim show'
"$sim" show
echo
echo '$ vivuraz-sim journal show'
"$sim" journal show

# The dashboard over a line of 8 stations and 3 pools, two days of units; a live unit on top.
build="$root/build/dev"
"$build/bench/dashboard_store_generator" "$work/production.db" 2000 8 3 48
"$build/dashboard/morlind-dashboard" --db "$work/production.db" --port 0 >"$work/dashboard.out" &
dashboard=$!
for _ in $(seq 100); do
  if grep -q serving "$work/dashboard.out"; then break; fi
  sleep 0.1
done
url="$(sed -n 's/.*serving \(http:[^ ]*\)\/$/\1/p' "$work/dashboard.out")"
MORLIND_DASHBOARD="$build/dashboard/morlind-dashboard" \
  MORLIND_DASHBOARD_TEST_STORE="$build/tests/dashboard/dashboard_test_store" \
  node "$root/tests/dashboard/browser/screenshots.js" "$url" "$root/docs"
echo
echo "dashboard pictures: docs/dashboard-overview.png docs/dashboard-failures.png"
