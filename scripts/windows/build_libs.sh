#!/bin/sh
# Cross-builds the libraries the Windows program and its tests link, with Debian's mingw-w64
# (x86-64, posix threads), from Debian's source packages (apt-get source: nothing is
# fetched from anywhere else), into OUT/deps/prefix. zlib comes built from
# libz-mingw-w64-dev. Each library leaves a stamp naming its source version; a later run
# skips it, so only a new source version or a removed stamp rebuilds.
# Usage: build_libs.sh OUT [JOBS]
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
JOBS=${2:-2}
HOST=x86_64-w64-mingw32
TAG=windows-libs
DEPS_TARGET=windows-deps
. "$ROOT/scripts/lib/source_libs.sh"

LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER=ccache
CMAKE_COMMON="-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$PREFIX
-DCMAKE_TOOLCHAIN_FILE=$ROOT/cmake/mingw-w64-x86_64.cmake -DZAVUDOZE_WIN_PREFIX=$PREFIX
-DCMAKE_C_COMPILER_LAUNCHER=$LAUNCHER -DCMAKE_CXX_COMPILER_LAUNCHER=$LAUNCHER
-DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin"
export CCACHE_BASEDIR="$DEPS"

cmake_lib() { # extra cmake flags...
    rm -rf build-win
    # shellcheck disable=SC2086
    $NICE cmake -S . -B build-win $CMAKE_COMMON "$@"
    $NICE cmake --build build-win -j"$JOBS"
    cmake --install build-win
}

# configure_lib: autoconf sources, shared and static.
configure_lib() { # extra configure flags...
    make distclean >/dev/null 2>&1 || true
    $NICE ./configure --host=$HOST --prefix="$PREFIX" \
        CC="$LAUNCHER $HOST-gcc-posix" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
        PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" "$@"
    $NICE make -j"$JOBS"
    make install
}

steps_sdl2() {
    cmake_lib -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
}
steps_ogg() { configure_lib; }
steps_vorbis() { configure_lib --with-ogg="$PREFIX" --disable-docs --disable-examples; }
steps_xmp() { configure_lib; }
steps_png() { configure_lib; }
# Static: the program gains two small libraries instead of two more DLLs.
steps_kissfft() {
    cmake_lib -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
        -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=OFF
}
steps_deflate() {
    make clean >/dev/null 2>&1 || true
    $NICE make -j"$JOBS" CC="$LAUNCHER $HOST-gcc-posix" AR=$HOST-ar libdeflatestatic.lib
    mkdir -p "$PREFIX/include" "$PREFIX/lib"
    cp libdeflate.h "$PREFIX/include/"
    cp libdeflatestatic.lib "$PREFIX/lib/libdeflate.a"
}
steps_gtest() { cmake_lib -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF; }

t_all=$(now)
build sdl2 libsdl2 steps_sdl2
build ogg libogg steps_ogg
build vorbis libvorbis steps_vorbis
build xmp libxmp steps_xmp
build png libpng1.6 steps_png
build kissfft kissfft steps_kissfft
build deflate libdeflate steps_deflate
build gtest googletest steps_gtest
echo "windows-libs: all libraries ready in $(( $(now) - t_all )) s ($PREFIX)" >&2
