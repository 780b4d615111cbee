#!/usr/bin/env bash
# with-wm.sh CMD [ARG...]: runs CMD on a display of its own (a fresh Xvfb) with the openbox window
# manager running, as on a desktop, where the window manager decides which window holds the keys.
# Exits with CMD's status. WM_SCREEN sets the screen (default 1920x1200x24).
set -euo pipefail
for tool in openbox xvfb-run xprop; do
    command -v "$tool" >/dev/null || { echo "with-wm.sh: $tool is missing (tools/deps.sh installs it)" >&2; exit 2; }
done
exec xvfb-run -a -s "-screen 0 ${WM_SCREEN:-1920x1200x24} -noreset" "$(dirname "$0")/with-desktop-settings.sh" bash -c '
    openbox --sm-disable >/dev/null 2>&1 & wm=$!
    trap "kill $wm 2>/dev/null || true" EXIT
    # The window manager has the screen once the root window names its check window.
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        kill -0 "$wm" 2>/dev/null || { echo "with-wm.sh: openbox did not start" >&2; exit 2; }
        sleep 0.05
    done
    "$@"' with-wm "$@"
