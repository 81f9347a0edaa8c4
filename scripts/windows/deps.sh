#!/bin/sh
# Installs what the Windows build and its tests need from Debian: the mingw-w64 cross
# compilers (posix threads), wine to run the result, zlib for mingw, dpkg-dev (apt-get
# source) and a deb-src line for the release so the libraries' sources come from Debian's
# own source packages.
set -eu

PACKAGES="mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
libz-mingw-w64-dev binutils-mingw-w64-x86-64 dpkg-dev cmake make pkg-config zip ccache
xvfb xauth pulseaudio pulseaudio-utils imagemagick"

# shellcheck disable=SC2086
exec "$(dirname "$0")/../lib/deps_with_sources.sh" windows-deps $PACKAGES
