#!/usr/bin/env bash
# Runs a command on a display of its own: starts Xvfb on a free display (the server picks it
# and says which, so parallel runs never race for a number), runs the command with DISPLAY
# set, and stops the server. The command's exit status is returned.
set -euo pipefail

fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo_dir/display" \
    >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
stop_server() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$fifo_dir"
}
trap stop_server EXIT

display=""
if ! read -r -t 30 display <"$fifo_dir/display" || [ -z "$display" ]; then
    echo "with_xvfb: Xvfb did not start" >&2
    cat "$fifo_dir/xvfb.log" >&2 || true
    exit 1
fi

export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
set +e
"$@"
status=$?
set -e
exit "$status"
