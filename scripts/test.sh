#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (plain and under
# AddressSanitizer + UBSan), the format check, the end-to-end tests of the
# native Linux program on Xvfb (no window manager and openbox), on a
# headless sway (with cage and Weston nested in it), on a headless GNOME
# Shell and on a headless KWin, those of the Windows build under Wine, and the Debian
# package's install, run and removal. Installs what is missing on a Debian
# machine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/packages.sh

require_packages cmake g++ make libgtest-dev clang-format \
    g++-mingw-w64-x86-64 wine64 wine xvfb xdotool imagemagick fonts-ipafont-gothic x11-utils x11-xserver-utils procps python3 \
    pkg-config libxcb1-dev libxcb-render0-dev libfontconfig-dev libfreetype-dev libglib2.0-dev \
    openbox util-linux libxcb-xtest0-dev libxcb-damage0-dev libxcb-randr0-dev libpng-dev dbus-daemon libwayland-dev libdecor-0-dev libdecor-0-plugin-1-cairo \
    wayland-protocols libxkbcommon-dev sway wayvnc wtype grim swaybg jq xwayland mutter eog gimp mtpaint \
    gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome xdg-desktop-portal-gtk flatpak \
    cage weston kwin-wayland xdg-desktop-portal-kde qtwayland5 qml-module-qtquick-controls2 \
    qml-module-qtquick-layouts qml-module-org-kde-kirigami2 plasma-workspace plasma-wayland-protocols \
    appstream

jobs=$(nproc)

echo "== unit tests"
# The benchmark's programs are built with the unit tests, so that they keep compiling.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DVANTREL_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== unit tests under AddressSanitizer and UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== end-to-end tests of the Linux program"
bash tests/e2e-x11/run.sh

echo "== end-to-end tests of the Linux program on Wayland (headless sway)"
bash tests/e2e-wayland/run.sh

echo "== end-to-end tests of the Linux program on GNOME Shell (headless, its own portal)"
bash tests/e2e-gnome/run.sh

echo "== end-to-end tests of the Linux program on KWin (headless, its own portal)"
bash tests/e2e-kde/run.sh

echo "== end-to-end tests under Wine"
bash tests/e2e/run.sh

echo "== the Debian package: install, run from the PATH, remove"
bash scripts/test-package.sh

echo "All tests passed."
