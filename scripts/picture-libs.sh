# Sourced by the cross builds (scripts/build-windows.sh, scripts/build-web.sh):
# the picture libraries that Debian packages for this machine only, built
# from Debian's source packages for the target.

# fetch_source DEPS PACKAGE: Debian's source package, unpacked once into DEPS/PACKAGE.
fetch_source() {
  local deps=$1 package=$2
  [ -d "$deps/$package" ] && return
  rm -rf "$deps/fetching" && mkdir -p "$deps/fetching"
  (cd "$deps/fetching" && apt-get source -qq "$package" >/dev/null 2>&1) ||
    { echo "apt-get source $package failed" >&2; exit 1; }
  mv "$deps/fetching/$package"-*/ "$deps/$package"
  rm -rf "$deps/fetching"
}

# build_picture_libs DEPS TOOLCHAIN CC AR [CMAKE ARGUMENT...]: libjpeg-turbo,
# giflib and libwebp (their sources fetched into DEPS), built once, static
# and for the target, with their own build systems (giflib has none worth
# it: six files), into DEPS/pictures (include/, lib/; the project's
# GRANULON_PICTURE_LIBS_PREFIX). libjpeg-turbo goes without its SIMD code,
# which needs nasm. The arguments after AR go to both CMake builds.
build_picture_libs() {
  local deps=$1 toolchain=$2 cc=$3 ar=$4
  shift 4
  local pictures="$deps/pictures"
  for package in libjpeg-turbo giflib libwebp; do fetch_source "$deps" "$package"; done
  [ -f "$pictures/built" ] && return
  echo "Building libjpeg-turbo, giflib and libwebp into $pictures"
  rm -rf "$pictures" && mkdir -p "$pictures/lib" "$pictures/include/webp"
  cmake -S "$deps/libjpeg-turbo" -B "$deps/libjpeg-turbo-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DCMAKE_INSTALL_PREFIX="$pictures" \
    "$@" >/dev/null
  cmake --build "$deps/libjpeg-turbo-build" -j "$(nproc)" --target jpeg-static >/dev/null
  cp "$deps/libjpeg-turbo-build/libjpeg.a" "$pictures/lib/"
  cp "$deps/libjpeg-turbo"/{jpeglib.h,jerror.h,jmorecfg.h} "$deps/libjpeg-turbo-build/jconfig.h" "$pictures/include/"
  cmake -S "$deps/libwebp" -B "$deps/libwebp-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
    -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF "$@" >/dev/null
  cmake --build "$deps/libwebp-build" -j "$(nproc)" --target webp webpdemux libwebpmux >/dev/null
  cp "$deps/libwebp-build"/{libwebp.a,libwebpdemux.a,libwebpmux.a} "$pictures/lib/"
  cp "$deps/libwebp/src/webp"/{decode.h,demux.h,encode.h,mux.h,mux_types.h,types.h} "$pictures/include/webp/"
  mkdir -p "$deps/giflib-build"
  for source in dgif_lib egif_lib gifalloc gif_err gif_hash openbsd-reallocarray; do
    "$cc" -O2 -c "$deps/giflib/$source.c" -o "$deps/giflib-build/$source.o"
  done
  "$ar" rcs "$pictures/lib/libgif.a" "$deps/giflib-build"/*.o
  cp "$deps/giflib/gif_lib.h" "$pictures/include/"
  touch "$pictures/built"
}
