# Shared by the project's scripts: installing what is missing, and building.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build"
build_win="$root/build-windows"

# Everything the build, the programs, the tests, the package and the benchmarks need on Debian 12.
packages=(
  g++ cmake ninja-build pkgconf
  qt6-base-dev qt6-qpa-plugins libpng-dev zlib1g-dev libxcb1-dev libgtest-dev
  fonts-wqy-microhei fonts-wqy-zenhei  # the Chinese glyphs; the programs' half-width font
  xvfb openbox xdotool xclip x11-utils x11-xserver-utils wmctrl imagemagick python3
  desktop-file-utils appstream dpkg-dev file
  lintian man-db  # the package test's checks of the package and of the manual pages
  clang-14 libclang-rt-14-dev llvm-14  # the link fuzzer, and llvm-symbolizer for its traces
  libbenchmark-dev time
  strace libx11-6 libxtst6  # the isolation test's trace; keys and windows read in-process
  # Every program an end-to-end test starts gets a private session bus; the Wayland test runs a
  # headless weston and the programs' Wayland plugin; the screen-reader test an accessibility bus
  # that it reads with pyatspi.
  dbus-daemon weston qt6-wayland at-spi2-core python3-pyatspi
  # The Windows tree: the MinGW-w64 compilers, their zlib, GoogleTest's sources, and Wine for the
  # tests; libpng is built from its Debian source, which apt-get source unpacks with dpkg-dev.
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
  wine wine64
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local missing=() package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# The package test installs and removes a system package, so the tree registers it only when the
# caller asks with FRONTEND_PACKAGE_TESTS=1; otherwise the option is switched off again, so that a
# tree once configured with it does not keep installing packages.
build_project() {
  local package_tests=OFF
  [ "${FRONTEND_PACKAGE_TESTS:-0}" = 1 ] && package_tests=ON
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFRONTEND_PACKAGE_TESTS="$package_tests" >/dev/null
  cmake --build "$build"
}

# Configures and builds another tree of the same sources, e.g.
# build_tree "$root/build-asan" -DFRONTEND_SANITIZERS=address,undefined
build_tree() {
  local tree=$1
  shift
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$tree"
}

# The Windows tree, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): the core and the
# tests that open no window, run under Wine by `ctest --test-dir build-windows`. The first
# configure fetches libpng's Debian source into build-windows/_deps/ (scripts/lib/libpng-source).
build_windows() {
  cmake -S "$root" -B "$build_win" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$build_win"
}
