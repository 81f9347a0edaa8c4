#!/bin/sh
# Installs what the Windows build and its tests need from Debian: the mingw-w64 cross
# compilers (posix threads), wine to run the result, zlib for mingw, dpkg-dev (apt-get
# source) and a deb-src line for the release so the libraries' sources come from Debian's
# own source packages. Root runs apt-get itself, others go through sudo; neither: print the
# command and fail.
set -eu

PACKAGES="mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
libz-mingw-w64-dev binutils-mingw-w64-x86-64 dpkg-dev cmake make pkg-config zip ccache
xvfb xauth pulseaudio pulseaudio-utils imagemagick"
SRC_LIST=/etc/apt/sources.list.d/zavudoze-web-src.sources

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo"
else
    SUDO="none"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# Source packages need a deb-src entry; the binary entries alone do not serve them.
need_src=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    need_src=1
fi

[ -z "$missing" ] && [ "$need_src" -eq 0 ] && exit 0

if [ "$SUDO" = none ]; then
    echo "windows-deps: missing Debian packages or a deb-src entry; as root:" >&2
    [ "$need_src" -eq 1 ] && echo "  add a 'deb-src' line for $(. /etc/os-release; echo "$VERSION_CODENAME") to $SRC_LIST" >&2
    echo "  apt-get update && apt-get install -y$missing" >&2
    exit 1
fi

codename=$(. /etc/os-release; echo "${VERSION_CODENAME:-bookworm}")
if [ "$need_src" -eq 1 ]; then
    echo "windows-deps: adding Debian source packages for $codename ($SRC_LIST)" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" "$codename" | $SUDO tee "$SRC_LIST" >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
    echo "windows-deps: installing:$missing" >&2
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
