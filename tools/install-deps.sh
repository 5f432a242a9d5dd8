#!/bin/sh
# Installs what the build and the tests need, from Debian's packages.
# Quick when everything is already there.
set -e

packages="cmake make ninja-build g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest
  wine wine32:i386 libstb-dev sox python3-pil python3-pefile fonts-dejavu-core
  clang libclang-rt-dev
  libboost-dev nlohmann-json3-dev chromium chromium-driver python3-selenium"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing$missing"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
