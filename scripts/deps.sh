#!/bin/sh
# Installs the Debian packages the build, the asset generator and the tests need.
# Runs apt-get itself when root, through sudo otherwise; when neither is possible
# it prints the command to run and fails.
set -eu

# The build and the show; EGL is what SDL's offscreen driver (capture, benchmark, tests)
# renders through.
PACKAGES="build-essential cmake pkg-config
libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl1 libegl-mesa0
libfltk1.3-dev libvorbis-dev libxmp-dev libkissfft-dev libopenal-dev
libfreetype-dev fonts-dejavu-core libpng-dev libdeflate-dev ffmpeg"
# The tests, the benchmarks and the fuzzers (clang's default version with its runtimes).
PACKAGES="$PACKAGES googletest libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth x11-utils xdotool imagemagick clang libclang-rt-dev clang-format dpkg-dev
desktop-file-utils pulseaudio pulseaudio-utils jq openbox"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "deps: installing:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo"
else
    echo "deps: missing Debian packages; run this, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
