#!/usr/bin/env bash
# Installs the Debian packages talvex needs, when they are missing (with sudo
# when not root): with "run", only what building and running the viewer and
# the converter take; with "package", that and what making the Debian package
# takes (scripts/package.sh); otherwise also everything the tests take.
#
# usage: scripts/deps.sh [run|package]
set -euo pipefail

# Building and running (zlib: the converter's gzip input; libcurl: its TAP
# queries).
packages=(
  cmake g++ make pkg-config
  libsdl2-dev zlib1g-dev libcurl4-openssl-dev
  libsdl2-ttf-dev fonts-dejavu-core fontconfig
)
# Making the Debian package.
if [ "${1:-}" = package ]; then
  packages+=(dpkg-dev lintian)
fi
# The Windows programs (MinGW-w64 with POSIX threads, its zlib for the
# converter's gzip input), their zip and installer (NSIS), and Wine, which
# runs them in the tests.
windows=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis zip wine wine64)
if [ "${1:-}" = windows ]; then
  packages=(cmake make "${windows[@]}")
fi
# The tests, the benchmark and the fuzzers.
if [ "${1:-}" != run ] && [ "${1:-}" != package ] && [ "${1:-}" != windows ]; then
  packages+=("${windows[@]}")
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libpng-dev
    xvfb xdotool x11-utils tmux libx11-dev libxss-dev xterm kitty libgl1-mesa-dri
    clang libclang-rt-14-dev python3 strace
    kstars-data
    emscripten chromium python3-websocket cmark-gfm pngquant
    man-db desktop-file-utils librsvg2-bin dpkg-dev lintian
    postgresql curl gavodachs2-server
  )
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# pg_sphere 1.2.0 (bookworm's postgresql-15-pgsphere) still declares two "@"
# operators for old DaCHS versions whose commutator "@>" is already that of
# "<@"; PostgreSQL 15.20 (bookworm-security) refuses that, so CREATE EXTENSION
# pg_sphere fails, and with it DaCHS' setup (its postinst, "dachs init" in the
# TAP tests). Drop them, as pgsphere 1.4 did (DaCHS no longer uses them).
fix_pg_sphere() {
  local f
  for f in /usr/share/postgresql/*/extension/pg_sphere--1.2.0.sql; do
    [ -f "$f" ] && perl -0ne 'exit !/CREATE OPERATOR @ \(\s*LEFTARG\s*=\s*(bigint|spoint),\s*RIGHTARG\s*=\s*smoc,/' "$f" ||
      continue
    "${sudo[@]}" perl -0pi -e 's/CREATE OPERATOR @ \(\s*LEFTARG\s*=\s*(bigint|spoint),\s*RIGHTARG\s*=\s*smoc,.*?\);\n//gs' "$f"
  done
}
fix_pg_sphere

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
apt_install() {
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "$@"
}
# DaCHS (the converter's TAP tests) sets itself up in PostgreSQL's main
# cluster when it is installed, so that cluster must run then: PostgreSQL
# first, the cluster started (a machine without an init system does not),
# then DaCHS, and the cluster stopped again (the tests run one of their own).
dachs=no
rest=()
for p in "${missing[@]}"; do
  if [ "$p" = gavodachs2-server ]; then dachs=yes; else rest+=("$p"); fi
done
[ ${#rest[@]} -eq 0 ] || apt_install "${rest[@]}"
if [ $dachs = yes ]; then
  apt_install postgresql postgresql-pgsphere
  fix_pg_sphere
  cluster=$(pg_lsclusters -h | awk 'NR == 1 {print $1 " " $2}')
  started=no
  if [ -n "$cluster" ] && ! pg_lsclusters -h | awk 'NR == 1 {exit $4 != "online"}'; then
    "${sudo[@]}" pg_ctlcluster $cluster start
    started=yes
    trap '"${sudo[@]}" pg_ctlcluster $cluster stop' EXIT  # also when DaCHS fails
  fi
  apt_install gavodachs2-server || "${sudo[@]}" dpkg --configure -a
  [ $started = no ] || { "${sudo[@]}" pg_ctlcluster $cluster stop; trap - EXIT; }
fi
