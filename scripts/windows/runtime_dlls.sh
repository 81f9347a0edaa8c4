#!/bin/sh
# Copies the DLLs a Windows program needs beside it into OUT_DIR: the DLLs its imports name
# (objdump -p), and theirs in turn, wherever they are found among SEARCH_DIRS. Names found
# in none of them are Windows' own (KERNEL32.dll, opengl32.dll, ...) and are left out.
# Prints the names copied. Usage: runtime_dlls.sh PROGRAM.exe OUT_DIR SEARCH_DIR...
set -eu
program=$1
out=$2
shift 2
OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}
mkdir -p "$out"

imports() {
    "$OBJDUMP" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

seen=" "
todo=$(imports "$program")
while [ -n "$todo" ]; do
    next=""
    for name in $todo; do
        key=$(echo "$name" | tr '[:upper:]' '[:lower:]')
        case "$seen" in *" $key "*) continue ;; esac
        seen="$seen$key "
        file=""
        for dir in "$@"; do
            hit=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null || true)
            if [ -n "$hit" ]; then
                file=$hit
                break
            fi
        done
        [ -n "$file" ] || continue
        cp -p "$file" "$out/"
        echo "$(basename "$file")"
        next="$next $(imports "$file")"
    done
    todo=$next
done
