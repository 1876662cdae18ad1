#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing), then configures
# and builds the given preset (default: dev): every target, or only the targets named after it.
# Run by run.sh, test.sh and bench.sh.
#   bash scripts/setup.sh ci                       everything of the ci preset
#   bash scripts/setup.sh ci morlind_benchmarks    only the benchmark programs
#   bash scripts/setup.sh desktop                  the desktop program and the simulated
#                                                  controller, with their packages alone
set -euo pipefail

preset="${1:-dev}"
shift || true
targets=("$@")
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What the desktop program and the simulated controller need to build and run.
desktop_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  libmd-dev libexpected-dev libfmt-dev
)
# Everything else: morlind-cli and its production store, the dashboard, the tests, benchmarks,
# fuzzing, manuals, packages and the Windows build.
other_packages=(
  git clang clang-format libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  xvfb xauth fonts-noto-mono
  appstream desktop-file-utils
  debhelper dpkg-dev lintian pandoc
  python3 python3-jsonschema groff-base
  libsqlite3-dev libpq-dev postgresql pgbouncer
  libcpp-httplib-dev libjs-chart.js chromium
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 tcl  # scripts/windows.sh
)

packages=("${desktop_packages[@]}")
if [ "$preset" != desktop ]; then
  packages+=("${other_packages[@]}")
  # The dashboard's browser tests run on Node.js with npm; a machine that has them from
  # elsewhere (the nodejs of another repository bundles npm) keeps them.
  if ! command -v node >/dev/null; then
    packages+=(nodejs)
  fi
  if ! command -v npm >/dev/null; then
    packages+=(npm)
  fi
fi

# shellcheck source=scripts/debian-packages.sh
. "$root/scripts/debian-packages.sh"
install_missing_packages "${packages[@]}"

# puppeteer-core for the dashboard's browser tests, exactly as the lockfile says; it drives
# Debian's chromium and never downloads a browser of its own.
browser_tests="$root/tests/dashboard/browser"
if [ "$preset" != desktop ] &&
  { [ ! -f "$browser_tests/node_modules/.package-lock.json" ] ||
    [ "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]; }; then
  echo "Installing the node modules of tests/dashboard/browser"
  (cd "$browser_tests" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi

cd "$root"
cmake --preset "$preset" >/dev/null
if ((${#targets[@]})); then
  cmake --build --preset "$preset" --target "${targets[@]}"
else
  cmake --build --preset "$preset"
fi
