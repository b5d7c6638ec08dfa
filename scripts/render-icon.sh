#!/usr/bin/env bash
# Renders the icon packaging/talvex.svg as packaging/talvex.png (256 x 256),
# the PNG that is installed beside it. Run after changing the SVG; the test
# install_and_package checks that the two still agree.
set -euo pipefail
cd "$(dirname "$0")/.."
rsvg-convert -w 256 -h 256 -o packaging/talvex.png packaging/talvex.svg
