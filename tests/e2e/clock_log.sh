# Sourced by the end-to-end cases that read the show's --clock-log while it plays.

# clock_row FILE: the log's last whole row. The show may be half-way through writing the next
# one, and a row cut before its comma would give its monotonic seconds as the music's; the
# row before the last is always whole (at most a frame old).
clock_row() { tail -n 2 "$1" 2> /dev/null | head -n 1; }

# clock_music FILE: the music seconds of that row; nothing before the first whole row.
clock_music() { clock_row "$1" | awk -F, 'NF == 2 && $2 ~ /^[0-9.]+$/ { print $2 }'; }
