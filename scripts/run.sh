#!/usr/bin/env bash
# Sets up, builds and starts the EEPROM Editor against the simulated device: only the desktop
# program and the simulated controller (vivuraz-sim beside it), with the packages they need
# (scripts/test.sh builds and tests everything).
# The working files (TempBinData.bin, the ROM images, the path histories) go to the current
# directory, as the tool writes them by bare name; run it from the folder you want them in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" desktop
program="$root/build/desktop/app/morlind"
if [ ! -x "$program" ]; then
  echo "The main dialog is not built yet: $program does not exist." >&2
  exit 1
fi
echo "vivuraz-sim, to look at the simulated controller: $root/build/desktop/vivuraz/vivuraz-sim"
exec "$program" "$@"
