#!/usr/bin/env bash
# Start-up memory and first frame of the offscreen, window and terminal
# flights: see measure-start.py.
exec /usr/bin/python3 "$(dirname "$0")/measure-start.py" "$@"
