#!/bin/sh
# `make run`'s wrapper against a stand-in show that ends with each status in turn.
# Usage: run_show_statuses.sh RUN_SHOW
set -u
run=$1
for case in 0:0 27:0 130:0 143:0 1:1 2:2 3:3 4:4 70:70 200:200 137:137 126:126; do
    status=${case%%:*}
    want=${case##*:}
    "$run" sh -c "exit $status"
    got=$?
    [ "$got" = "$want" ] || { echo "FAIL: the show's status $status made $got, expected $want"; exit 1; }
done
# A show killed by a signal it does not handle fails the make too.
"$run" sh -c 'kill -KILL $$'
got=$?
[ "$got" = 137 ] || { echo "FAIL: a show killed by SIGKILL made $got"; exit 1; }
# The arguments reach the show unchanged.
out=$("$run" printf '%s|' "two words" "" '$x')
[ "$out" = 'two words||$x|' ] || { echo "FAIL: the arguments arrived as $out"; exit 1; }
echo "ok: 0, 27, 130, 143 succeed; 1, 2, 3, 4, 70, 126, 137, 200 fail with their own status"
