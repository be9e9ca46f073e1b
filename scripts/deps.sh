#!/usr/bin/env bash
# Builds the Windows dependencies from Debian's source packages into a cache outside the
# source tree ($KOVA_DEPS, default ~/.cache/kova-deps): libmad and libpng as static
# libraries, and LAME's encoder DLL lame_enc.dll, for x86_64 and i686.
set -euo pipefail
cache=${KOVA_DEPS:-$HOME/.cache/kova-deps}
src=$cache/src
jobs=$(nproc)
mkdir -p "$src"

have_all() {
  for t in x86_64-w64-mingw32 i686-w64-mingw32; do
    for f in lib/libmad.a lib/libpng.a bin/lame_enc.dll include/lame_enc/BladeMP3EncDLL.h; do
      [ -f "$cache/$t/$f" ] || return 1
    done
  done
}
if have_all; then
  exit 0
fi

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd=sudo

# Source packages need deb-src entries beside the deb ones.
ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo_cmd tee /etc/apt/sources.list.d/kova-deb-src.sources >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo_cmd tee /etc/apt/sources.list.d/kova-deb-src.list >/dev/null
  fi
  $sudo_cmd apt-get update -qq
}

fetch() { # source package name -> unpacked, Debian-patched tree in $src/<name>
  local name=$1
  [ -d "$src/$name" ] && return
  ensure_deb_src
  local dl=$src/download-$name
  mkdir -p "$dl"
  # Only the upstream tarball is needed; a missing Debian diff is not fatal.
  (cd "$dl" && apt-get source --download-only -qq "$name" >/dev/null 2>&1) || true
  if ! ls "$dl"/*.orig.tar.* >/dev/null 2>&1; then
    echo "deps: could not download the source package $name" >&2
    exit 1
  fi
  local tmp=$src/tmp-$name
  rm -rf "$tmp" && mkdir -p "$tmp"
  tar -xf "$(ls "$dl"/*.orig.tar.* | head -n1)" -C "$tmp"
  local top
  top=$(ls "$tmp")
  mv "$tmp/$top" "$src/$name"
  rmdir "$tmp"
  # Debian's own fixes (security fixes among them) apply on top of the upstream tarball.
  local deb diff
  deb=$(ls "$dl"/*.debian.tar.* 2>/dev/null | head -n1 || true)
  diff=$(ls "$dl"/*.diff.gz 2>/dev/null | head -n1 || true)
  if [ -n "$diff" ]; then
    zcat "$diff" | patch -d "$src/$name" -p1 -s -N >/dev/null || true
  fi
  if [ -n "$deb" ]; then
    tar -xf "$deb" -C "$src/$name"
  fi
  if [ -n "$deb$diff" ]; then
    if [ -f "$src/$name/debian/patches/series" ]; then
      grep -v '^\s*#' "$src/$name/debian/patches/series" | while read -r p _; do
        [ -n "$p" ] || continue
        patch -d "$src/$name" -p1 -s -N <"$src/$name/debian/patches/$p" >/dev/null || true
      done
    fi
  fi
}

fetch libmad
fetch libpng1.6
fetch lame

build_triple() { # triple
  local triple=$1 out build fpm flags
  out=$cache/$triple
  mkdir -p "$out/lib" "$out/include" "$out/bin"
  build=$cache/build-$triple
  mkdir -p "$build"
  if [ "$triple" = x86_64-w64-mingw32 ]; then fpm=64bit; else fpm=intel; fi
  flags="-O2"
  [ "$triple" = i686-w64-mingw32 ] && flags="-O2 -msse2 -mfpmath=sse"

  if [ ! -f "$out/lib/libmad.a" ]; then
    rm -rf "$build/libmad" && cp -r "$src/libmad" "$build/libmad"
    cp /usr/share/misc/config.sub /usr/share/misc/config.guess "$build/libmad/"
    (cd "$build/libmad" &&
      CFLAGS="$flags" ./configure -q --host=$triple --enable-static --disable-shared --enable-fpm=$fpm \
        --disable-debugging >/dev/null &&
      sed -i 's/-fforce-mem//g' Makefile &&
      make -s -j"$jobs" >/dev/null 2>&1 &&
      cp .libs/libmad.a "$out/lib/" && cp mad.h "$out/include/")
  fi

  if [ ! -f "$out/lib/libpng.a" ]; then
    rm -rf "$build/libpng" && cp -r "$src/libpng1.6" "$build/libpng"
    (cd "$build/libpng" &&
      CFLAGS="$flags" CPPFLAGS="-I/usr/$triple/include" LDFLAGS="-L/usr/$triple/lib" \
        ./configure -q --host=$triple --enable-static --disable-shared >/dev/null &&
      make -s -j"$jobs" libpng16.la >/dev/null 2>&1 &&
      cp .libs/libpng16.a "$out/lib/libpng.a" && cp png.h pngconf.h pnglibconf.h "$out/include/")
  fi

  if [ ! -f "$out/bin/lame_enc.dll" ]; then
    rm -rf "$build/lame" && cp -r "$src/lame" "$build/lame"
    (cd "$build/lame" &&
      CFLAGS="$flags" ./configure -q --host=$triple --disable-frontend --disable-decoder --enable-static \
        --disable-shared >/dev/null &&
      make -s -j"$jobs" >/dev/null 2>&1)
    # The encoder DLL's source asks for <Windef.h>; MinGW's header is windef.h.
    mkdir -p "$build/lame/fwd" && echo '#include <windef.h>' >"$build/lame/fwd/Windef.h"
    $triple-gcc $flags -shared -DHAVE_CONFIG_H -I"$build/lame/fwd" -I"$build/lame" -I"$build/lame/include" \
      -I"$build/lame/libmp3lame" "$build/lame/Dll/BladeMP3EncDLL.c" "$build/lame/Dll/BladeMP3EncDLL.def" \
      "$build/lame/libmp3lame/.libs/libmp3lame.a" -static-libgcc -o "$out/bin/lame_enc.dll"
    mkdir -p "$out/include/lame_enc"
    cp "$build/lame/Dll/BladeMP3EncDLL.h" "$out/include/lame_enc/"
  fi
}

# Both at once: their configure scripts run mostly on one core.
build_triple x86_64-w64-mingw32 &
x64=$!
build_triple i686-w64-mingw32 &
x86=$!
wait $x64 || true
wait $x86 || true

have_all || { echo "deps: the Windows dependencies did not build" >&2; exit 1; }
echo "deps: Windows dependencies ready in $cache"
