#!/usr/bin/env bash
# Builds the Debian packages from debian/ the Debian way (dpkg-buildpackage, in a temporary copy
# of the checkout so that nothing lands beside it), checks them with lintian, installs them with
# apt-get, runs and checks what they installed, then purges them and checks that nothing of them
# is left. Run after `bash scripts/test.sh ci` (which installs the build tools); CI does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
apt_get=("${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive
  apt-get -y -qq -o DPkg::Lock::Timeout=300)

fail() {
  echo "package check: $*" >&2
  exit 1
}

# The package version follows the project's: debian/changelog's upstream part is the VERSION
# of the top CMakeLists.txt.
project_version="$(sed -n 's/^project(morlind VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
package_version="$(cd "$root" && dpkg-parsechangelog -S Version)"
if [ "${package_version%-*}" != "$project_version" ]; then
  fail "debian/changelog is at $package_version but CMakeLists.txt at $project_version"
fi

work="$(mktemp -d)"
packages=()
purged=no
cleanup() {
  # A check that failed half-way leaves no packages of ours installed.
  if ((${#packages[@]})) && [ "$purged" = no ]; then
    "${apt_get[@]}" purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# apt reads the .deb files as its own unprivileged user.
chmod 755 "$work"

# The tree as git sees it (edits not yet committed included, ignored files such as build/ not).
source_dir="$work/morlind-$project_version"
mkdir "$source_dir"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ]; then printf '%s\0' "$file"; fi
  done | tar --null -T - -cf -) | tar -xf - -C "$source_dir"
[ -x "$source_dir/debian/rules" ] || fail "could not copy the checkout with git ls-files"

# Build the binary packages; two cores at most unless DEB_BUILD_OPTIONS says otherwise.
if [[ " ${DEB_BUILD_OPTIONS:-} " != *" parallel="* ]]; then
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=2"
fi
start=$SECONDS
if ! (cd "$source_dir" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log" >&2
  fail "dpkg-buildpackage failed (last lines above)"
fi
echo "package check: packages built in $((SECONDS - start)) s"

changes="$work/morlind_${package_version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
# lintian at its default level says nothing about the packages (it warns on stderr when run as
# root, which CI does). Its scratch files go to the temporary folder: it leaves some behind.
if ! findings="$(TMPDIR="$work" lintian --fail-on error,warning "$changes")" ||
  [ -n "$findings" ]; then
  printf '%s\n' "$findings" >&2
  fail "lintian found the problems above"
fi

debs=("$work"/*.deb)
for deb in "${debs[@]}"; do
  packages+=("$(dpkg-deb -f "$deb" Package)")
done
"${apt_get[@]}" install --reinstall "${debs[@]}" >/dev/null

# What each package installed, taken before removal: files (and links) and folders apart.
installed_files=()
installed_folders=()
for package in "${packages[@]}"; do
  while IFS= read -r path; do
    if [ "$path" = /. ]; then
      continue
    elif [ -L "$path" ] && [ -d "$path" ]; then
      continue  # /lib and its kind: the merged /usr's links, which dpkg lists as folders
    elif [ -d "$path" ] && [ ! -L "$path" ]; then
      installed_folders+=("$path")
    else
      installed_files+=("$path")
    fi
  done < <(dpkg-query -L "$package")
done

# The installed program finds the installed device library (in the multiarch folder).
# Output is read whole before grep looks at it: under pipefail, `ldd | grep -q` fails whenever
# grep stops at the match while ldd is still writing the lines after it (SIGPIPE).
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
libraries="$(ldd /usr/bin/morlind)"
if ! grep -Eq "libvivuraz.so.1 => (/usr)?/lib/$multiarch/libvivuraz.so.1" <<<"$libraries"; then
  grep vivuraz <<<"$libraries" >&2 || true
  fail "/usr/bin/morlind does not load the installed libvivuraz.so.1"
fi

# Every installed program has its man page, and every installed man page opens to the page of
# its own program.
file_list="$(printf '%s\n' "${installed_files[@]}")"
for path in "${installed_files[@]}"; do
  if [[ "$path" == /usr/bin/* ]] &&
    ! grep -qx "/usr/share/man/man1/${path##*/}.1.gz" <<<"$file_list"; then
    fail "$path has no man page"
  fi
  [[ "$path" == /usr/share/man/man1/*.1.gz ]] || continue
  name="$(basename "$path" .1.gz)"
  text="$(gzip -dc "$path")"
  # The title line, its words quoted or not: .TH "MORLIND-CLI" "1" ... or .TH morlind-cli 1 ...
  if ! grep -qiE "^\.TH \"?$name\"? \"?1\"?( |$)" <<<"$text"; then
    fail "$path is not the $name man page"
  fi
done

appstreamcli validate --no-net /usr/share/metainfo/io.github.brelcom.morlind.metainfo.xml >/dev/null
desktop-file-validate /usr/share/applications/eeprom-editor.desktop

cd "$work"
export VIVURAZ_SIM_DIR="$work/sim"
/usr/bin/vivuraz-sim --help >/dev/null
/usr/bin/vivuraz-sim show >/dev/null
/usr/bin/morlind-cli --help >/dev/null
/usr/bin/morlind-cli write --config /dev/null 2>/dev/null && fail "morlind-cli wrote an empty configuration"
/usr/bin/morlind-cli version >/dev/null || fail "morlind-cli found no simulated device"
/usr/bin/morlind-cli --db "$work/production.db" pool create line --prefix 00A1B2 \
  --first 000000 --last 00000F >/dev/null || fail "morlind-cli can't create a serial pool"

# The dashboard serves that store read-only, with Debian's Chart.js; its systemd service is
# installed and not enabled.
/usr/bin/morlind-dashboard --help >/dev/null
/usr/bin/morlind-dashboard --db "$work/production.db" --port 0 >"$work/dashboard.out" \
  2>"$work/dashboard.log" &
dashboard=$!
for _ in $(seq 100); do
  if grep -q serving "$work/dashboard.out"; then break; fi
  sleep 0.1
done
url="$(sed -n 's/.*serving \(http:[^ ]*\)$/\1/p' "$work/dashboard.out")"
if ! python3 - "$url" <<'EOF'
import sys
import urllib.request

base = sys.argv[1]
for path, wanted in (("", b"<td>line</td>"), ("assets/chart.min.js", b"Chart.js")):
    with urllib.request.urlopen(base + path, timeout=10) as answer:
        if wanted not in answer.read():
            sys.exit(f"{base}{path} lacks {wanted!r}")
EOF
then
  kill "$dashboard" 2>/dev/null || true
  cat "$work/dashboard.log" >&2
  fail "the installed morlind-dashboard did not serve the store and Chart.js"
fi
kill "$dashboard"
wait "$dashboard" 2>/dev/null || true
[ -f /lib/systemd/system/morlind-dashboard.service ] || fail "the dashboard's service is missing"
if [ -e /etc/systemd/system/multi-user.target.wants/morlind-dashboard.service ]; then
  fail "the dashboard's service was enabled by the install"
fi

# A program built against libvivuraz-dev through pkg-config finds the simulated device.
cat >"$work/client.c" <<'EOF'
#include <stdio.h>
#include <vivuraz.h>

int main(void) {
    DeviceList list = {0};
    if (VivuRAZLib_Load() != 0 || VivuRAZLib_OpenDev(&list) != 0 || VivuRAZLib_Unload() != 0) {
        return 1;
    }
    printf("%d\n", (int)list.count);
    return list.count >= 1 ? 0 : 1;
}
EOF
# shellcheck disable=SC2046 # pkg-config's flags are separate words
cc -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/client" "$work/client.c" \
  $(pkg-config --cflags --libs vivuraz)
"$work/client" >/dev/null || fail "a program linked with pkg-config's flags found no device"

# The dialog runs until someone closes it: the program and the desktop entry's launcher must
# both still be running after a few seconds.
export QT_QPA_PLATFORM=offscreen
/usr/bin/morlind 2>"$work/program.log" &
program=$!
MORLIND_WORKDIR="$work/desktop" /usr/lib/morlind/morlind-desktop 2>"$work/launcher.log" &
launcher=$!
sleep 3
for run in program launcher; do
  if ! kill -0 "${!run}" 2>/dev/null; then
    cat "$work/$run.log" >&2
    fail "the installed morlind started by the $run ended by itself"
  fi
done
kill "$program" "$launcher"
wait "$program" "$launcher" 2>/dev/null || true
[ -d "$work/desktop" ] || fail "the launcher did not create its working folder"

# Purged, the packages leave no file behind, and no folder that no other package holds.
"${apt_get[@]}" purge "${packages[@]}" >/dev/null
purged=yes
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)"
  if [ -n "$status" ] && [ "$status" != "un " ]; then
    fail "$package is still known to dpkg after purge (status '$status')"
  fi
done
for path in "${installed_files[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left after purge"
  fi
done
for folder in "${installed_folders[@]}"; do
  if [ -d "$folder" ] && ! dpkg-query -S "$folder" >/dev/null 2>&1; then
    fail "the folder $folder is left after purge"
  fi
done
echo "package check: ${#packages[@]} packages built, lintian-clean, installed, run and purged"
