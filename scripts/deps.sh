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

# The three libraries are compiled directly: their configure scripts took minutes each (a few
# thousand compiler runs) to find what every MinGW target has, written here once.
common_config() {
  local d
  for d in ASSERT_H ERRNO_H FCNTL_H INTTYPES_H LIMITS_H MEMORY_H STDINT_H STDLIB_H STRINGS_H STRING_H \
    SYS_STAT_H SYS_TYPES_H UNISTD_H; do
    echo "#define HAVE_$d 1"
  done
  echo '#define STDC_HEADERS 1'
  echo '#define SIZEOF_INT 4'
  echo '#define SIZEOF_LONG 4'
  echo '#define SIZEOF_LONG_LONG 8'
}

compile_all() { # compiler flags objdir sources... (flags as one word list)
  local cc=$1 flags=$2 obj=$3
  shift 3
  mkdir -p "$obj"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c "$cc $flags -c {} -o $obj/\$(basename {} .c).o"
}

build_triple() { # triple
  local triple=$1 out build fpm flags cc ar
  out=$cache/$triple
  mkdir -p "$out/lib" "$out/include" "$out/bin"
  build=$cache/build-$triple
  mkdir -p "$build"
  if [ "$triple" = x86_64-w64-mingw32 ]; then fpm=FPM_64BIT; else fpm=FPM_INTEL; fi
  flags="-O2 -w"
  [ "$triple" = i686-w64-mingw32 ] && flags="-O2 -w -msse2 -mfpmath=sse"
  cc=$triple-gcc
  ar=$triple-ar

  if [ ! -f "$out/lib/libmad.a" ]; then
    local m=$src/libmad d=$build/libmad f
    rm -rf "$d" && mkdir -p "$d"
    { common_config; echo '#define NDEBUG 1'; echo '#define PACKAGE "libmad"'; } >"$d/config.h"
    compile_all "$cc" "$flags -DHAVE_CONFIG_H -D$fpm -I$d -I$m" "$d/obj" \
      "$m"/{version,fixed,bit,timer,stream,frame,synth,decoder,layer12,layer3,huffman}.c
    rm -f "$out/lib/libmad.a" && $ar rcs "$out/lib/libmad.a" "$d"/obj/*.o
    # mad.h: the exported headers in one, as libmad's own build makes it.
    {
      echo '#ifdef __cplusplus'; echo 'extern "C" {'; echo '#endif'
      echo "# define $fpm"
      echo '# define SIZEOF_INT 4'; echo '# define SIZEOF_LONG 4'; echo '# define SIZEOF_LONG_LONG 8'
      for f in version fixed bit timer stream frame synth decoder; do
        echo; sed -n -f "$m/mad.h.sed" "$m/$f.h"
      done
      echo; echo '#ifdef __cplusplus'; echo '}'; echo '#endif'
    } >"$out/include/mad.h"
  fi

  if [ ! -f "$out/lib/libpng.a" ]; then
    local p=$src/libpng1.6 d=$build/libpng
    rm -rf "$d" && mkdir -p "$d"
    cp "$p/scripts/pnglibconf.h.prebuilt" "$d/pnglibconf.h"
    compile_all "$cc" "$flags -I$d -I$p -I/usr/$triple/include" "$d/obj" \
      "$p"/png{,error,get,mem,pread,read,rio,rtran,rutil,set,trans,wio,write,wtran,wutil}.c
    rm -f "$out/lib/libpng.a" && $ar rcs "$out/lib/libpng.a" "$d"/obj/*.o
    cp "$p/png.h" "$p/pngconf.h" "$d/pnglibconf.h" "$out/include/"
  fi

  if [ ! -f "$out/bin/lame_enc.dll" ]; then
    local l=$src/lame d=$build/lame t
    rm -rf "$d" && mkdir -p "$d/fwd"
    {
      common_config
      for t in INT8_T UINT8_T INT16_T UINT16_T INT32_T UINT32_T INT64_T UINT64_T XMMINTRIN_H LONG_DOUBLE; do
        echo "#define HAVE_$t 1"
      done
      echo '#define A_INT32_T int'; echo '#define A_UINT32_T unsigned int'
      echo '#define A_INT64_T long long'; echo '#define A_UINT64_T unsigned long long'
      echo '#define SIZEOF_SHORT 2'; echo '#define SIZEOF_FLOAT 4'; echo '#define SIZEOF_DOUBLE 8'
      echo '#define HAVE_STRTOL 1'
      echo '#define LAME_LIBRARY_BUILD 1'; echo '#define TAKEHIRO_IEEE754_HACK 1'; echo '#define USE_FAST_LOG 1'
      echo '#define PACKAGE "lame"'; echo '#define VERSION "3.100"'
      echo 'typedef float ieee754_float32_t;'; echo 'typedef double ieee754_float64_t;'
      echo 'typedef long double ieee854_float80_t;'
    } >"$d/config.h"
    local lf="$flags -DHAVE_CONFIG_H -I$d -I$l/include -I$l/libmp3lame -I$l/mpglib"
    compile_all "$cc" "$lf" "$d/obj" \
      "$l"/libmp3lame/{VbrTag,bitstream,encoder,fft,gain_analysis,id3tag,lame,mpglib_interface,newmdct}.c \
      "$l"/libmp3lame/{presets,psymodel,quantize,quantize_pvt,reservoir,set_get,tables,takehiro,util}.c \
      "$l"/libmp3lame/{vbrquantize,version}.c "$l"/libmp3lame/vector/xmm_quantize_sub.c
    # The encoder DLL's source asks for <Windef.h>; MinGW's header is windef.h.
    echo '#include <windef.h>' >"$d/fwd/Windef.h"
    $cc $lf -shared -I"$d/fwd" "$l/Dll/BladeMP3EncDLL.c" "$l/Dll/BladeMP3EncDLL.def" "$d"/obj/*.o \
      -static-libgcc -o "$out/bin/lame_enc.dll"
    mkdir -p "$out/include/lame_enc"
    cp "$l/Dll/BladeMP3EncDLL.h" "$out/include/lame_enc/"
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
