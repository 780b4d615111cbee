#!/usr/bin/env bash
# with-desktop-settings.sh CMD [ARG...]: runs CMD with an XSETTINGS daemon on $DISPLAY, as every
# desktop has one, holding a light theme and a scale of 1. The framework reads the theme and the
# scale from it; on a display without one it asks /usr/bin/gsettings instead, in a child forked
# from every program that opens a window. Under the sanitizers such a child can hang before it
# starts gsettings (it waits for an allocator lock that another thread held at the fork), spin
# for ever and keep the parent's locked files. Exits with CMD's status.
set -euo pipefail
for tool in xsettingsd dump_xsettings; do
    command -v "$tool" >/dev/null || { echo "with-desktop-settings.sh: $tool is missing (tools/deps.sh installs it)" >&2; exit 2; }
done

# A display that already has its settings keeps them.
if dump_xsettings >/dev/null 2>&1; then
    exec "$@"
fi

settings="$(mktemp)"
printf 'Net/ThemeName "Adwaita"\nGdk/WindowScalingFactor 1\n' >"$settings"
xsettingsd -c "$settings" 2>/dev/null &
daemon=$!
trap 'kill "$daemon" 2>/dev/null || true; rm -f "$settings"' EXIT
trap 'exit 143' TERM INT

# CMD starts once the settings can be read, so that no program of it asks gsettings.
until dump_xsettings 2>/dev/null | grep -q '^Net/ThemeName'; do
    kill -0 "$daemon" 2>/dev/null || { echo "with-desktop-settings.sh: xsettingsd did not start" >&2; exit 2; }
    sleep 0.05
done
"$@"
