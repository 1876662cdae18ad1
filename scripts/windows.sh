#!/usr/bin/env bash
# The Windows build: cross-compiles with Debian's MinGW-w64 for x86-64 and for 32-bit x86 into
# build/windows-x86_64 and build/windows-i686, runs the Windows tests under Wine, and makes one
# zip per architecture (morlind-cli.exe, morlind-production.dll with SQLite, vivuraz.dll,
# vivuraz-sim.exe, the README, the manuals and the licences) in
# build/windows-<arch>/.
# SQLite is compiled from Debian's own source package of the installed version, fetched with
# `apt-get source` (a deb-src entry for Debian's archive is added when apt has none); the other
# libraries are header-only Debian packages.
#   bash scripts/windows.sh                 both architectures
#   bash scripts/windows.sh x86_64          one of them (x86_64 or i686)
# Debian's wine64 runs 64-bit programs only: the 32-bit build's tests would need wine32 and the
# i386 architecture, whose libraries must be the very versions of the amd64 ones installed (on a
# machine behind the security updates, wine32 brings 106 packages and upgrades 89, libc6 and
# systemd among them), so the 32-bit DLLs' exports are checked with objdump instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
architectures=("$@")
if ((${#architectures[@]} == 0)); then
  architectures=(x86_64 i686)
fi

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 googletest cmake ninja-build python3
  dpkg-dev tcl libsqlite3-dev libcli11-dev nlohmann-json3-dev libfmt-dev libexpected-dev
)
# shellcheck source=scripts/debian-packages.sh
. "$root/scripts/debian-packages.sh"
install_missing_packages "${packages[@]}"

# apt-get source needs a deb-src entry: Debian's own archive, as the deb entries name it.
enable_debian_sources() {
  if apt-get source --print-uris sqlite3 >/dev/null 2>&1; then
    return
  fi
  local list=/etc/apt/sources.list.d/morlind-deb-src.sources entries
  entries="$(mktemp)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$entries"
  else
    list=/etc/apt/sources.list.d/morlind-deb-src.list
    grep -hE '^deb +[^ ]*(debian\.org|debian-security)' /etc/apt/sources.list |
      sed -e 's/^deb /deb-src /' >"$entries"
  fi
  "${sudo_cmd[@]}" install -m 644 "$entries" "$list"
  rm -f "$entries"
  "${sudo_cmd[@]}" apt-get update -qq
}

# The SQLite amalgamation (sqlite3.c, sqlite3.h) made from Debian's source of the SQLite that the
# Linux build links, with Debian's patches applied; printed as its folder.
sqlite_amalgamation() {
  local version folder
  version="$(dpkg-query -W -f='${Version}' libsqlite3-dev)"
  folder="$root/build/windows-sources/sqlite3-$version"
  if [ ! -f "$folder/amalgamation/sqlite3.c" ]; then
    enable_debian_sources >&2
    rm -rf "$folder"
    mkdir -p "$folder/amalgamation"
    # apt-get checks the files against Debian's signed index; dpkg-source, lacking Debian's
    # keyring, would only warn that it can't check the .dsc's signature itself.
    (cd "$folder" && apt-get source --download-only "sqlite3=$version" >fetch.log 2>&1 &&
      dpkg-source -x ./*.dsc source >unpack.log 2>&1) || {
      cat "$folder"/*.log >&2
      return 1
    }
    (cd "$folder/amalgamation" && ../source/configure --disable-tcl >/dev/null &&
      make sqlite3.c >/dev/null)
  fi
  echo "$folder/amalgamation"
}

sqlite_source="$(sqlite_amalgamation)"

# Wine keeps its own Windows folder tree; one for this checkout, made on first use.
export WINEPREFIX="$root/build/wine-prefix" WINEDEBUG=-all
version="$(sed -n 's/^project(morlind VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

# Wine makes its folder tree on first use, which takes longer than a test may wait for its
# program to list its cases: made here first, once.
prepare_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Wine: making its Windows folder tree in $WINEPREFIX"
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
  fi
}

# The names a DLL exports, as objdump lists them: "[   0] NAME" a line.
export_table() {
  "$1" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p'
}

# The six functions, as the binding looks them up in a DLL.
functions=(VivuRAZLib_Load VivuRAZLib_OpenDev VivuRAZLib_Q4870_AccessRegister
           VivuRAZLib_Q4870_AccessConfigEEPROM VivuRAZLib_Q4870_AccessFirmwareEEPROM
           VivuRAZLib_Unload)

# Fails unless the DLL exports each of the six functions: plainly, or decorated as 32-bit
# stdcall exports are (_NAME@N, N its arguments' bytes).
check_exports() {
  local objdump="$1" dll="$2" style="$3"
  local bytes=(0 4 20 16 16 0) exports i name
  exports="$(export_table "$objdump" "$dll")"
  for i in "${!functions[@]}"; do
    name="${functions[$i]}"
    if [ "$style" = decorated ]; then
      name="_${name}@${bytes[$i]}"
    fi
    if ! grep -qE "\] ${name}\$" <<<"$exports"; then
      echo "$dll does not export $name" >&2
      return 1
    fi
  done
  echo "$dll exports the six functions ($style)"
}

# Fails unless the store module exports its factory, the one function morlind-cli looks up.
check_store_module() {
  local objdump="$1" dll="$2"
  if ! export_table "$objdump" "$dll" | grep -qE '\] morlind_production_open_store$'; then
    echo "$dll does not export morlind_production_open_store" >&2
    return 1
  fi
  echo "$dll exports morlind_production_open_store"
}

# Fails unless the program or DLL imports from Windows' own DLLs alone: the compiler's runtimes
# are linked in, and vivuraz.dll and the store module are loaded at run time, from known folders.
check_imports() {
  local objdump="$1" file="$2" imports foreign
  imports="$("$objdump" -p "$file" | sed -n 's/^\tDLL Name: //p')"
  foreign="$(grep -viE '^(kernel32|user32|advapi32|bcrypt|msvcrt|ws2_32|shell32|ole32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
  if [ -n "$foreign" ]; then
    echo "$file imports from $(tr '\n' ' ' <<<"$foreign")which Windows does not have" >&2
    return 1
  fi
  echo "$file imports from $(tr '\n' ' ' <<<"$imports" | sed 's/ $//') only"
}

build_one() {
  local arch="$1"
  local build="$root/build/windows-$arch"
  local triplet="$arch-w64-mingw32"
  local targets=(morlind_cli morlind_production_module vivuraz vivuraz_sim
                 vivuraz_windows_test device_library_windows_test cli_windows_test)
  local layers="platform;config;image;vivuraz;device;programming;production;cli"
  local programs=(morlind-cli.exe morlind-production.dll vivuraz.dll vivuraz-sim.exe)
  echo "== Windows $arch: configure and build"
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DMORLIND_ENABLED_LAYERS="$layers" \
    -DMORLIND_SQLITE_SOURCE="$sqlite_source" \
    -DMORLIND_BENCHMARKS=OFF -DMORLIND_MAN_PAGES=OFF -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" --target "${targets[@]}"

  if [ "$arch" = x86_64 ]; then
    prepare_wine
    echo "== Windows $arch: tests under Wine"
    ctest --test-dir "$build" --output-on-failure -j 2
  else
    echo "== Windows $arch: no wine32 here; the DLLs' exports instead of the tests"
    check_exports "$triplet-objdump" "$build/bin/vivuraz.dll" plain
    check_exports "$triplet-objdump" "$build/bin/vivuraz-stdcall.dll" decorated
    if check_exports "$triplet-objdump" "$build/bin/vivuraz-incomplete.dll" decorated 2>/dev/null; then
      echo "vivuraz-incomplete.dll should lack VivuRAZLib_Unload" >&2
      return 1
    fi
  fi

  echo "== Windows $arch: what the programs and DLLs import and export"
  check_store_module "$triplet-objdump" "$build/bin/morlind-production.dll"
  local program
  for program in "${programs[@]}"; do
    check_imports "$triplet-objdump" "$build/bin/$program"
  done

  echo "== Windows $arch: zip"
  local name="morlind-$version-windows-$arch"
  local stage="$build/$name"
  rm -rf "$stage" "$build/$name.zip"
  mkdir -p "$stage"
  for program in "${programs[@]}"; do
    "$triplet-strip" -o "$stage/$program" "$build/bin/$program"
  done
  cp "$root/README.md" "$stage/README.md"
  # The manuals, in the folder the README's links name.
  mkdir -p "$stage/docs"
  cp "$root"/docs/*.md "$root/docs/morlind-cli-events.schema.json" "$root/docs/example.ini" \
    "$stage/docs/"
  cp "$root/debian/copyright" "$stage/LICENSE.txt"
  # The MinGW-w64 runtime (winpthreads among it) is linked into every program and DLL; its
  # licences ask for their notices to travel with it.
  cp "/usr/share/doc/mingw-w64-common/copyright" "$stage/LICENSE-mingw-w64.txt"
  # So are SQLite (public domain) and the header-only libraries compiled into morlind-cli.exe.
  local package
  for package in libsqlite3-0 libcli11-dev nlohmann-json3-dev libfmt-dev libexpected-dev; do
    cp "/usr/share/doc/$package/copyright" "$stage/LICENSE-$package.txt"
  done
  (cd "$build" && python3 -m zipfile -c "$name.zip" "$name")
  echo "$build/$name.zip"
}

for arch in "${architectures[@]}"; do
  case "$arch" in
    x86_64 | i686) build_one "$arch" ;;
    *)
      echo "windows.sh: unknown architecture '$arch' (x86_64 or i686)" >&2
      exit 2
      ;;
  esac
done
