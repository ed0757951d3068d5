#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb, installed by tools/install-deps.sh), with
# the program's windows on the X platform (QT_QPA_PLATFORM=xcb): what a user's display pays for
# mapping, painting and flushing a window is then in the figures, as it is not offscreen. The
# display takes the first free number, listens on no TCP port and ends with the command, whose
# status it returns.
#
#   tools/virtual-display.sh COMMAND [ARGUMENT ...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT ...]" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null; then
  echo "$0: no Xvfb (tools/install-deps.sh installs it)" >&2
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kdx740-display.XXXXXX")
xvfb_pid=""
finish() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
# Xvfb writes the number it took to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "$0: the virtual display did not start:" >&2
    cat "$work/xvfb.err" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "$0: the virtual display did not start in 10 s" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
status=0
"$@" || status=$?
exit "$status"
