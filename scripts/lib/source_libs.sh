# Sourced by the web and Windows library builds: Debian's source of each library fetched
# once with apt-get source (nothing from anywhere else), built once per source version (a
# stamp naming it), one run at a time. The caller sets OUT (absolute), TAG (its name in
# messages) and DEPS_TARGET (the make target that adds the deb-src entry); this sets DEPS,
# SRC, PREFIX and LOGS and defines now, fetch and build.

DEPS="$OUT/deps"
SRC="$DEPS/src"
PREFIX="$DEPS/prefix"
LOGS="$DEPS/logs"
mkdir -p "$SRC" "$PREFIX" "$LOGS"
# Two runs at once would build into the same folders: the second waits for the first.
exec 9>"$DEPS/.lock"
if ! flock -n 9; then
    echo "$TAG: another build of the libraries is running; waiting for it" >&2
    flock 9
fi

NICE="nice -n 10"

now() { date +%s; }

# fetch PKG: unpacks Debian's source of PKG under $SRC once; prints its folder.
fetch() {
    pkg=$1
    ver=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1)
    if [ -z "$ver" ]; then
        echo "$TAG: no Debian source package '$pkg' (is there a deb-src entry? run make $DEPS_TARGET)" >&2
        exit 1
    fi
    upstream=$(echo "$ver" | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/+dfsg.*//')
    dir=$(ls -d "$SRC/$pkg-$upstream"* 2>/dev/null | head -1 || true)
    if [ -z "$dir" ] || [ ! -d "$dir" ]; then
        echo "$TAG: apt-get source $pkg ($ver)" >&2
        (cd "$SRC" && apt-get source -qq "$pkg=$ver" >"$LOGS/$pkg.fetch.log" 2>&1) || {
            echo "$TAG: apt-get source $pkg failed; see $LOGS/$pkg.fetch.log" >&2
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
        echo "$TAG: $name up to date ($(basename "$dir"))" >&2
        return 0
    fi
    echo "$TAG: building $name from $(basename "$dir") (log: $LOGS/$name.log)" >&2
    t0=$(now)
    # errexit holds in the subshell only outside a condition, hence the status by hand.
    set +e
    (set -e; cd "$dir"; $steps) >"$LOGS/$name.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "$TAG: $name failed; last lines of $LOGS/$name.log:" >&2
        tail -20 "$LOGS/$name.log" >&2
        exit 1
    fi
    basename "$dir" > "$stamp"
    echo "$TAG: $name built in $(( $(now) - t0 )) s" >&2
}
