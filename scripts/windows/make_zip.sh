#!/bin/sh
# Packs the Windows build into OUT/zavudoze-win64.zip: zavudoze.exe, the DLLs it imports
# (followed through objdump -p, none listed by hand), datas/, a short readme and the licence
# texts of every library inside, from their Debian source packages and Debian's mingw-w64
# packages. The folder it unpacks to can be anywhere: the program looks for datas/ beside
# itself. Usage: make_zip.sh WIN_DIR (the folder make windows built in)
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WIN=$(cd "$1" && pwd)
SHOW="$WIN/show"
SRC="$WIN/deps/src"
NAME=zavudoze-win64
STAGE="$WIN/zip/$NAME"
ZIP="$WIN/$NAME.zip"
HOST=x86_64-w64-mingw32

[ -f "$SHOW/zavudoze.exe" ] || { echo "windows-zip: no $SHOW/zavudoze.exe (make windows)" >&2; exit 1; }
rm -rf "$WIN/zip" "$ZIP"
mkdir -p "$STAGE/licences"
cp "$SHOW/zavudoze.exe" "$STAGE/"
"$HOST-strip" "$STAGE/zavudoze.exe"
dlls=$("$ROOT/scripts/windows/runtime_dlls.sh" "$STAGE/zavudoze.exe" "$STAGE" \
    "$WIN/deps/prefix/bin" "/usr/$HOST/lib" /usr/lib/gcc/$HOST/*-posix)
for dll in $dlls; do
    "$HOST-strip" --strip-unneeded "$STAGE/$dll"
done
cp -r "$SHOW/datas" "$STAGE/datas"

# licence FILE_NAME SOURCE...: the first source that exists, under licences/.
licence() {
    name=$1
    shift
    for f in "$@"; do
        if [ -f "$f" ]; then
            cp "$f" "$STAGE/licences/$name"
            return 0
        fi
    done
    echo "windows-zip: no licence text for $name" >&2
    exit 1
}
srcdir() { for d in "$SRC/$1"-[0-9]*; do [ -d "$d" ] && echo "$d" && return; done; }
for pair in SDL2:libsdl2 ogg:libogg vorbis:libvorbis xmp:libxmp png:libpng1.6 \
    kissfft:kissfft deflate:libdeflate; do
    lib=${pair%%:*}
    dir=$(srcdir "${pair#*:}")
    [ -n "$dir" ] || { echo "windows-zip: no source of ${pair#*:} in $SRC" >&2; exit 1; }
    licence "$lib.txt" "$dir/debian/copyright"
done
licence zlib.txt /usr/share/doc/libz-mingw-w64/copyright
licence mingw-w64-runtime.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence gcc-runtime.txt /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright
# Debian's copyright files name the common licences by path: those texts go in too.
for name in $(cat "$STAGE"/licences/*.txt | grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*' |
    sed 's|.*/||; s/\.$//' | sort -u); do
    [ -f "/usr/share/common-licenses/$name" ] && cp "/usr/share/common-licenses/$name" \
        "$STAGE/licences/common-$name.txt"
done

cat > "$STAGE/README.txt" <<TEXT
.zAVUDOZE by Rod[ar], for 64-bit Windows
========================================

Run zavudoze.exe (from this folder or anywhere else: it finds datas\ beside itself).
A small dialog asks for the resolution, the colour depth and full screen; Run starts the
show, Exit leaves. Escape or closing the window ends the show; F1 to F10 jump through it,
Space pauses, Alt+Enter switches full screen.

zavudoze.exe --help lists the options: --no-dialog --windowed to skip the dialog,
--capture FOLDER for PNG frames, --capture FILE.mp4 for a video (needs ffmpeg.exe on PATH),
--benchmark, --mesh-info FILE.

It needs OpenGL 2.0 or later with framebuffer objects (any graphics driver from the last
fifteen years); the music plays on the default sound device, or silently in real time
when there is none.

Inside: the program, the DLLs it uses ($(echo $dlls | tr '\n' ' ')),
datas\ (music and meshes) and licences\ with the licence of every library in it:
SDL2, libogg, libvorbis, libxmp (LGPL 2.1, as the separate DLL libxmp.dll), libpng, zlib,
kissfft, libdeflate, and mingw-w64's and GCC's runtimes. All were built from Debian's
source packages (bookworm); those packages are where their sources are.
TEXT
sed -i 's/$/\r/' "$STAGE/README.txt"

(cd "$WIN/zip" && zip -q -9 -r "$ZIP" "$NAME")
echo "windows-zip: $ZIP ($(du -k "$ZIP" | cut -f1) KB, $(du -sk "$STAGE" | cut -f1) KB unpacked; DLLs: $(echo $dlls | tr '\n' ' '))"
