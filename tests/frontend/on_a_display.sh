#!/bin/sh
# on_a_display.sh SCREEN COMMAND [ARGUMENT...]: runs COMMAND on a display
# server of its own, an Xvfb with one screen of SCREEN (say 1280x1024x24),
# and ends the server after it, with COMMAND's status. Xvfb picks a free
# display itself and writes its number once it accepts connections, so that
# tests may start their servers at the same time; xvfb-run can wait for ever
# where its server is ready before the script waits for it, as happens on a
# busy machine.
set -eu
screen=$1
shift
dir=$(mktemp -d)
xvfb=
finish() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
mkfifo "$dir/ready"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/ready" >"$dir/log" 2>&1 &
xvfb=$!
display=
read -r display <"$dir/ready" || true
if [ -z "$display" ]; then
    echo "on_a_display.sh: Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
status=0
DISPLAY=:$display "$@" || status=$?
exit "$status"
