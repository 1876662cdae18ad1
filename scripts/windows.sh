#!/usr/bin/env bash
# The Windows build: cross-compiles with Debian's MinGW-w64 for x86-64 and for 32-bit x86 into
# build/windows-x86_64 and build/windows-i686, runs the Windows tests under Wine, and makes one
# zip per architecture in build/ (the programs built so far, the README and the licence).
#   bash scripts/windows.sh                 both architectures
#   bash scripts/windows.sh x86_64          one of them (x86_64 or i686)
# Debian's wine64 runs 64-bit programs only: the 32-bit build's tests would need wine32 and the
# i386 architecture, so its DLLs' exports are checked with objdump instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
architectures=("$@")
if ((${#architectures[@]} == 0)); then
  architectures=(x86_64 i686)
fi

packages=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 googletest cmake ninja-build python3
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine keeps its own Windows folder tree; one for this checkout, made on first use.
export WINEPREFIX="$root/build/wine-prefix" WINEDEBUG=-all
version="$(sed -n 's/^project(morlind VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

# The six functions, as the binding looks them up in a DLL.
functions=(VivuRAZLib_Load VivuRAZLib_OpenDev VivuRAZLib_Q4870_AccessRegister
           VivuRAZLib_Q4870_AccessConfigEEPROM VivuRAZLib_Q4870_AccessFirmwareEEPROM
           VivuRAZLib_Unload)

# Fails unless the DLL exports each of the six functions: plainly, or decorated as 32-bit
# stdcall exports are (_NAME@N, N its arguments' bytes).
check_exports() {
  local objdump="$1" dll="$2" style="$3"
  local bytes=(0 4 20 16 16 0) exports i name
  exports="$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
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

build_one() {
  local arch="$1"
  local build="$root/build/windows-$arch"
  local triplet="$arch-w64-mingw32"
  local targets=(vivuraz vivuraz_sim vivuraz_windows_test device_library_windows_test)

  echo "== Windows $arch: configure and build"
  cmake -S "$root" -B "$build" -G Ninja --toolchain "$root/cmake/mingw-w64-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DMORLIND_ENABLED_LAYERS="vivuraz;device" \
    -DMORLIND_BENCHMARKS=OFF -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" --target "${targets[@]}"

  if [ "$arch" = x86_64 ]; then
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

  echo "== Windows $arch: zip"
  local name="morlind-$version-windows-$arch"
  local stage="$build/$name"
  rm -rf "$stage" "$build/$name.zip"
  mkdir -p "$stage"
  for program in vivuraz.dll vivuraz-sim.exe; do
    "$triplet-strip" -o "$stage/$program" "$build/bin/$program"
  done
  cp "$root/README.md" "$stage/README.md"
  cp "$root/debian/copyright" "$stage/LICENSE.txt"
  # The MinGW-w64 runtime (winpthreads among it) is linked into every program and DLL; its
  # licences ask for their notices to travel with it.
  cp "/usr/share/doc/mingw-w64-common/copyright" "$stage/LICENSE-mingw-w64.txt"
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
