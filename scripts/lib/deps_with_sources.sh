#!/bin/sh
# Installs Debian packages and makes sure Debian's source packages can be fetched (a deb-src
# line for the release): what the web and Windows builds need before their libraries.
# Root runs apt-get itself, others go through sudo; neither: print the command and fail.
# Usage: deps_with_sources.sh TAG PACKAGE... (TAG names the caller in messages)
set -eu

TAG=$1
shift
SRC_LIST=/etc/apt/sources.list.d/zavudoze-web-src.sources

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo"
else
    SUDO="none"
fi

missing=""
for p in "$@"; do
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
    echo "$TAG: missing Debian packages or a deb-src entry; as root:" >&2
    [ "$need_src" -eq 1 ] && echo "  add a 'deb-src' line for $(. /etc/os-release; echo "$VERSION_CODENAME") to $SRC_LIST" >&2
    echo "  apt-get update && apt-get install -y$missing" >&2
    exit 1
fi

codename=$(. /etc/os-release; echo "${VERSION_CODENAME:-bookworm}")
if [ "$need_src" -eq 1 ]; then
    echo "$TAG: adding Debian source packages for $codename ($SRC_LIST)" >&2
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$codename" "$codename" | $SUDO tee "$SRC_LIST" >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
    echo "$TAG: installing:$missing" >&2
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
