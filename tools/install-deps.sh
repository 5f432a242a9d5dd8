#!/bin/sh
# Installs what the build and the tests need: Debian's packages, then the
# npm packages the live page is built with (host/live/page_packages, from its
# lock, each checked against the lock's hash). Quick when everything is
# already there.
set -e
cd "$(dirname "$0")/.."

packages="cmake make ninja-build g++-mingw-w64-i686-posix binutils-mingw-w64-i686 googletest
  wine wine32:i386 libstb-dev sox python3-pil python3-pefile fonts-dejavu-core
  clang libclang-rt-dev
  libboost-dev nlohmann-json3-dev chromium chromium-driver python3-selenium nodejs"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Debian's nodejs comes without npm; some builds of it bring their own.
command -v npm >/dev/null 2>&1 || missing="$missing npm"

if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages:$missing (run as root to install them)" >&2
    exit 1
  fi
  echo "install-deps: installing$missing"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# The page's packages as the lock names them, without running any of their
# scripts; installed again only when the lock has changed.
page=host/live/page_packages
if ! cmp -s "$page/package-lock.json" "$page/node_modules/.installed-lock.json"; then
  echo "install-deps: installing the live page's npm packages"
  (cd "$page" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$page/package-lock.json" "$page/node_modules/.installed-lock.json"
fi
