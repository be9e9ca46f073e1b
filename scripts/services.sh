# Sourced by run.sh and test.sh: an X display, a PulseAudio null sink and a wine prefix.

kova_start_xvfb() { # starts Xvfb on a free display and exports DISPLAY
  local n=90
  while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  KOVA_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    [ -e /tmp/.X11-unix/X$n ] && return 0
    sleep 0.1
  done
  echo "services: Xvfb did not start" >&2
  return 1
}

kova_start_pulse() { # starts a private PulseAudio with a null sink as the default output
  if [ -z "${KOVA_RUNTIME_DIR:-}" ]; then
    KOVA_TEMP_RUNTIME=$(mktemp -d /tmp/kova-runtime.XXXXXX)
  fi
  export XDG_RUNTIME_DIR=${KOVA_RUNTIME_DIR:-$KOVA_TEMP_RUNTIME}
  chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
  export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
  mkdir -p "$PULSE_RUNTIME_PATH"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
    -L "module-null-sink sink_name=kova_null sink_properties=device.description=KovaNull" \
    -L "module-always-sink" >/dev/null 2>&1 &
  KOVA_PULSE_PID=$!
  for _ in $(seq 50); do
    if pactl info >/dev/null 2>&1; then
      pactl set-default-sink kova_null >/dev/null 2>&1
      return 0
    fi
    sleep 0.1
  done
  echo "services: PulseAudio did not start" >&2
  return 1
}

kova_fresh_wineprefix() { # a new, initialised wine prefix in KOVA_WINEPREFIX
  if [ -z "${1:-}" ]; then
    KOVA_TEMP_PREFIX=$(mktemp -d /tmp/kova-wine.XXXXXX)
  fi
  export KOVA_WINEPREFIX=${1:-$KOVA_TEMP_PREFIX/prefix}
  export WINEPREFIX=$KOVA_WINEPREFIX
  mkdir -p "$(dirname "$KOVA_WINEPREFIX")"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  wineserver -w
}

kova_stop_services() {
  set +e
  [ -n "${KOVA_WINEPREFIX:-}" ] && WINEPREFIX=$KOVA_WINEPREFIX wineserver -k >/dev/null 2>&1
  [ -n "${KOVA_PULSE_PID:-}" ] && kill "$KOVA_PULSE_PID" 2>/dev/null
  [ -n "${KOVA_XVFB_PID:-}" ] && kill "$KOVA_XVFB_PID" 2>/dev/null
  wait 2>/dev/null || true
  # The temporary prefix (about 700 MB) and runtime folder made here go with the services.
  if [ -n "${KOVA_TEMP_PREFIX:-}" ]; then
    WINEPREFIX=$KOVA_WINEPREFIX wineserver -w >/dev/null 2>&1
    rm -rf "$KOVA_TEMP_PREFIX"
  fi
  [ -n "${KOVA_TEMP_RUNTIME:-}" ] && rm -rf "$KOVA_TEMP_RUNTIME"
  KOVA_TEMP_PREFIX=
  KOVA_TEMP_RUNTIME=
  return 0
}
