#!/bin/sh
# Installs what the browser build and its tests need from Debian: Emscripten, Chromium
# (headless, for the tests), dpkg-dev (apt-get source) and a deb-src line for the
# release so the libraries' sources come from Debian's own source packages.
set -eu

PACKAGES="emscripten chromium dpkg-dev python3 cmake make pkg-config
build-essential libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1
libegl-mesa0 libpng-dev"
# npm comes with Node.js; a machine whose node is not Debian's has its own npm.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES nodejs npm"

# shellcheck disable=SC2086
exec "$(dirname "$0")/../lib/deps_with_sources.sh" web-deps $PACKAGES
