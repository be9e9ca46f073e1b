#!/usr/bin/env bash
# Starts KovaStudio from the base folder as the run command does, waits for its main window,
# takes a screenshot of it and checks that it shows something.
set -euo pipefail
base=$1
out=$2
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
"$(dirname "$0")/../../scripts/start.sh" "$base" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true' EXIT
win=""
for _ in $(seq 150); do
  # The main window's exact title: other tests' windows may begin with "KovaStudio".
  win=$(xdotool search --onlyvisible --name '^KovaStudio$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "the main window did not appear"; exit 1; }
# The first paint may come late on a loaded machine: take the picture until it shows something.
colours=0
for _ in $(seq 20); do
  sleep 0.5
  timeout 30 import -window "$win" "$out" || continue
  colours=$(convert "$out" -format %k info:)
  [ "$colours" -gt 2 ] && break
done
size=$(identify -format '%wx%h' "$out")
echo "screenshot $out: $size, $colours colours"
[ "$colours" -gt 2 ] || { echo "the window is blank"; exit 1; }
