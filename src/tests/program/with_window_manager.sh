#!/usr/bin/env bash
# Runs the program's tests on the X server of xvfb-run with a window manager (openbox) running, as
# on a desktop: windows get frames, focus and stacking from it.
set -euo pipefail
program=$1
shift
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# The manager has taken the screen once it set its supporting window on the root.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"$program" "$@"
