#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzz targets need (clang and its
# libFuzzer runtime build the fuzz targets), and the virtual X display the database benchmark
# runs on (xvfb; the program's X platform comes with Qt's own packages).
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PKGS="qt6-base-dev libqt6opengl6-dev qt6-serialport-dev libqcustomplot-dev libsqlite3-dev libgtest-dev libgmock-dev ninja-build cmake g++ fonts-dejavu-core clang libclang-rt-14-dev xvfb"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
