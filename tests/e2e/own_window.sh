# Sourced by the end-to-end cases that look for the show's window.

# own_window PID NAME: the first mapped window whose name holds NAME and whose _NET_WM_PID is
# PID, or nothing. CTest runs other tests beside a case on the same display, with show
# windows of the same name (hidden ones too); under a window manager the window is a frame's
# child, so the whole tree is searched.
own_window() {
    for id in $(xwininfo -root -tree 2> /dev/null | grep -F "$2" | awk '{print $1}'); do
        owner=$(xprop -id "$id" _NET_WM_PID 2> /dev/null | sed -n 's/.* = \([0-9]*\)$/\1/p')
        [ "$owner" = "$1" ] || continue
        xwininfo -id "$id" 2> /dev/null | grep -q IsViewable && { echo "$id"; return; }
    done
}
