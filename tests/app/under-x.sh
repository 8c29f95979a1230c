#!/bin/sh
# Runs a test program under a virtual X server with a reparenting window
# manager, so its windows get real frames that arrive after they map.
# Exit 77 (skipped) when the X server or the window manager is missing.
for tool in xvfb-run openbox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox >/dev/null 2>&1 & exec "$@"' sh "$@"
