#!/bin/sh
# `make run`: runs the show (its program and arguments given) and passes its exit status on,
# but for the show's own ways out, which are success here: 0 (closed, the dialog's Exit),
# 27 (Escape), 130 (Ctrl+C), 143 (kill). Anything else still fails the make.
"$@"
status=$?
case $status in
0 | 27 | 130 | 143) exit 0 ;;
*) exit $status ;;
esac
