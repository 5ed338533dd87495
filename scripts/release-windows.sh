#!/usr/bin/env bash
# Cross-builds vantrel.exe and packs the Windows release:
#   out/vantrel-<version>-win64.zip  with  vantrel-<version>-win64/
#       vantrel.exe, README.txt (Japanese and English), LICENSE.txt
# The texts get Windows line ends and a UTF-8 mark, so that Notepad shows the
# Japanese right. VANTREL_RELEASE_DIR changes where the zip goes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTREL_BUILD_DIR:-$root/build-win}"
out="$(realpath -m "${VANTREL_RELEASE_DIR:-$root/out}")"

. "$root/scripts/lib/packages.sh"
require_packages g++-mingw-w64-x86-64 cmake make zip

bash "$root/scripts/build-windows.sh" >/dev/null

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[[ -n "$version" ]] || {
    echo "release-windows: no project version in $build/CMakeCache.txt" >&2
    exit 1
}

# Only Windows' own DLLs may be needed: the zip holds no others.
imports="$(x86_64-w64-mingw32-objdump -p "$build/vantrel.exe" | sed -n 's/^\s*DLL Name: //p')"
foreign="$(grep -viE '^(kernel32|user32|gdi32|shell32|advapi32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
if [[ -n "$foreign" ]]; then
    echo "release-windows: vantrel.exe needs DLLs that Windows does not have:" $foreign >&2
    exit 1
fi

name="vantrel-$version-win64"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
x86_64-w64-mingw32-strip -o "$stage/$name/vantrel.exe" "$build/vantrel.exe"

windows_text() { # source target: CR LF line ends behind a UTF-8 mark
    { printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/; s/\$/\r/" "$1"; } >"$2"
}
windows_text "$root/resources/windows/README.txt" "$stage/$name/README.txt"
windows_text "$root/LICENSE" "$stage/$name/LICENSE.txt"

mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$stage" && TZ=UTC zip -q -X -r "$out/$name.zip" "$name")
echo "made $out/$name.zip"
