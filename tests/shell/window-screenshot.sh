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
  win=$(xdotool search --onlyvisible --name '^KovaStudio' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "the main window did not appear"; exit 1; }
sleep 1
import -window "$win" "$out"
colours=$(convert "$out" -format %k info:)
size=$(identify -format '%wx%h' "$out")
echo "screenshot $out: $size, $colours colours"
[ "$colours" -gt 2 ] || { echo "the window is blank"; exit 1; }
