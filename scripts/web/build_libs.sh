#!/bin/sh
# Builds the libraries the page links, static, for wasm, from Debian's source packages
# (apt-get source: nothing is fetched from anywhere else), into OUT/deps/prefix.
# Each library leaves a stamp naming its source version; a later run skips it, so only a
# new source version or a removed stamp rebuilds. Usage: build_libs.sh OUT [JOBS]
set -eu

OUT=$(mkdir -p "$1" && cd "$1" && pwd)
JOBS=${2:-1}
TAG=web-libs
DEPS_TARGET=web-deps
. "$(dirname "$0")/../lib/source_libs.sh"
mkdir -p "$DEPS/tools"

# Debian's node does not see Debian's acorn without this; optimised links need it.
export NODE_PATH=/usr/share/nodejs
# CMake runs try-programs through this: node 20 rejects the thread flag emcmake passes, and
# the generated loader breaks under node's built-in fetch.
EMU="$DEPS/tools/node-emulator"
printf '#!/bin/sh\nexec node --no-experimental-fetch "$@"\n' > "$EMU"
chmod +x "$EMU"

CMAKE_COMMON="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$PREFIX
-DCMAKE_PREFIX_PATH=$PREFIX -DCMAKE_FIND_ROOT_PATH=$PREFIX -DBUILD_SHARED_LIBS=OFF
-DCMAKE_CROSSCOMPILING_EMULATOR=$EMU -DCMAKE_POLICY_DEFAULT_CMP0074=NEW"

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
