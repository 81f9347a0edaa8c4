#!/bin/sh
# Builds the libraries the page links, static, for wasm, from Debian's source packages
# (apt-get source: nothing is fetched from anywhere else), into OUT/deps/prefix.
# Each library leaves a stamp naming its source version; a later run skips it, so only a
# new source version or a removed stamp rebuilds. Usage: build_libs.sh OUT [JOBS]
set -eu

OUT=$(mkdir -p "$1" && cd "$1" && pwd)
JOBS=${2:-1}
DEPS="$OUT/deps"
SRC="$DEPS/src"
PREFIX="$DEPS/prefix"
LOGS="$DEPS/logs"
mkdir -p "$SRC" "$PREFIX" "$LOGS" "$DEPS/tools"
# Two runs at once would build into the same folders: the second waits for the first.
exec 9>"$DEPS/.lock"
if ! flock -n 9; then
    echo "web-libs: another build of the libraries is running; waiting for it" >&2
    flock 9
fi

# Debian's node does not see Debian's acorn without this; optimised links need it.
export NODE_PATH=/usr/share/nodejs
# CMake runs try-programs through this: node 20 rejects the thread flag emcmake passes, and
# the generated loader breaks under node's built-in fetch.
EMU="$DEPS/tools/node-emulator"
printf '#!/bin/sh\nexec node --no-experimental-fetch "$@"\n' > "$EMU"
chmod +x "$EMU"

NICE="nice -n 10"
CMAKE_COMMON="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$PREFIX
-DCMAKE_PREFIX_PATH=$PREFIX -DCMAKE_FIND_ROOT_PATH=$PREFIX -DBUILD_SHARED_LIBS=OFF
-DCMAKE_CROSSCOMPILING_EMULATOR=$EMU -DCMAKE_POLICY_DEFAULT_CMP0074=NEW"

now() { date +%s; }

# fetch PKG: unpacks Debian's source of PKG under $SRC once; prints its folder.
fetch() {
    pkg=$1
    ver=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
    if [ -z "$ver" ]; then
        echo "web-libs: no Debian source package '$pkg' (is there a deb-src entry? run make web-deps)" >&2
        exit 1
    fi
    upstream=$(echo "$ver" | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//')
    dir=$(ls -d "$SRC/$pkg-$upstream"* 2>/dev/null | head -1 || true)
    if [ -z "$dir" ] || [ ! -d "$dir" ]; then
        echo "web-libs: apt-get source $pkg ($ver)" >&2
        (cd "$SRC" && apt-get source -qq "$pkg=$ver" >"$LOGS/$pkg.fetch.log" 2>&1) || {
            echo "web-libs: apt-get source $pkg failed; see $LOGS/$pkg.fetch.log" >&2
            exit 1
        }
        dir=$(ls -d "$SRC/$pkg-$upstream"* | head -1)
    fi
    echo "$dir"
}

# build NAME PKG STEPS: runs the shell function STEPS in the unpacked source, unless the
# stamp says this source version is already installed.
build() {
    name=$1 pkg=$2 steps=$3
    dir=$(fetch "$pkg")
    stamp="$DEPS/$name.stamp"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(basename "$dir")" ]; then
        echo "web-libs: $name up to date ($(basename "$dir"))" >&2
        return 0
    fi
    echo "web-libs: building $name from $(basename "$dir") (log: $LOGS/$name.log)" >&2
    t0=$(now)
    # errexit holds in the subshell only outside a condition, hence the status by hand.
    set +e
    (set -e; cd "$dir"; $steps) >"$LOGS/$name.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "web-libs: $name failed; last lines of $LOGS/$name.log:" >&2
        tail -20 "$LOGS/$name.log" >&2
        exit 1
    fi
    basename "$dir" > "$stamp"
    echo "web-libs: $name built in $(( $(now) - t0 )) s" >&2
}

cmake_lib() { # extra cmake flags...
    rm -rf build-wasm
    # shellcheck disable=SC2086
    $NICE emcmake cmake -S . -B build-wasm $CMAKE_COMMON "$@"
    $NICE cmake --build build-wasm -j"$JOBS"
    cmake --install build-wasm
}

steps_ogg() { cmake_lib -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
steps_vorbis() { cmake_lib -DOGG_ROOT="$PREFIX" -DBUILD_TESTING=OFF; }
steps_kissfft() {
    cmake_lib -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
        -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON
}
# libxmp's Debian source builds with its configure only.
steps_xmp() {
    make distclean >/dev/null 2>&1 || true
    $NICE emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$PREFIX" \
        --enable-static --disable-shared
    $NICE emmake make -j"$JOBS"
    emmake make install
}
t_all=$(now)
build ogg libogg steps_ogg
build vorbis libvorbis steps_vorbis
build kissfft kissfft steps_kissfft
build xmp libxmp steps_xmp
echo "web-libs: all libraries ready in $(( $(now) - t_all )) s ($PREFIX)" >&2
