# Shared by the project's scripts: installing what is missing, and building.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build="$root/build"
build_win="$root/build-windows"

# What each purpose needs on Debian 12; install_missing_packages takes the purposes, so that
# running a program does not install a fuzzing compiler or Wine.
declare -A packages=(
  # fonts-wqy-zenhei: the programs' half-width font; fonts-wqy-microhei: other Chinese glyphs.
  [build]="g++ cmake ninja-build pkgconf qt6-base-dev qt6-qpa-plugins libpng-dev zlib1g-dev
           libxcb1-dev libgtest-dev fonts-wqy-microhei fonts-wqy-zenhei"
  # A virtual display for a run without one (started by tests/e2e/desktop.py, which reads X
  # through libX11 and libXtst), and its screenshots.
  [run]="xvfb openbox xdotool x11-utils imagemagick python3 libx11-6 libxtst6"
  # The end-to-end tests drive real windows, each program on a private session bus
  # (dbus-run-session); the isolation test traces the programs; prlimit makes memory run out;
  # keys and windows are also read in-process through Xlib.
  # The Wayland test runs a headless weston and the programs' Wayland plugin; the screen-reader
  # test an accessibility bus that it reads with pyatspi, and Debian's Orca screen reader; the
  # input method test fcitx5 with its pinyin and its Qt 6 module; the drop test drags from a GTK
  # entry of its own (python3-gi). The window test runs under the window managers of Debian's
  # desktops besides openbox: Xfce's, GNOME's (metacity, and mutter on X11), KDE's with its
  # Breeze frame, and fluxbox.
  [test]="xvfb openbox xdotool xclip x11-utils x11-xserver-utils wmctrl imagemagick python3
          desktop-file-utils appstream dbus dbus-bin dbus-daemon util-linux strace libx11-6
          libxtst6 weston qt6-wayland at-spi2-core python3-pyatspi orca fcitx5
          fcitx5-chinese-addons fcitx5-frontend-qt6 python3-gi gir1.2-gtk-3.0
          xfwm4 metacity mutter kwin-x11 kwin-style-breeze fluxbox"
  # The link fuzzer, and llvm-symbolizer for its traces.
  [fuzz]="clang-14 libclang-rt-14-dev llvm-14"
  # The Windows tree: the MinGW-w64 compilers, their zlib, GoogleTest's sources, and Wine for the
  # tests, with the fonts that stand in for Windows' Chinese ones in its prefix; libpng is built
  # from its Debian source, which apt-get source unpacks with dpkg-dev.
  [windows]="gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
             dpkg-dev wine wine64 fonts-wqy-microhei fonts-wqy-zenhei"
  # The Debian package, and the package test's checks of it and of the manual pages.
  [package]="dpkg-dev file lintian man-db"
  [bench]="libbenchmark-dev time xvfb openbox x11-utils python3 libx11-6 libxtst6"
)

# CI builds every tree with warnings as errors: a warning that a change brings in stops it there.
tree_options=()
[ "${FRONTEND_WARNINGS_AS_ERRORS:-0}" = 1 ] && tree_options+=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# e.g. install_missing_packages build run
install_missing_packages() {
  local missing=() package purpose
  local wanted=()
  for purpose in "$@"; do
    # shellcheck disable=SC2206  # the lists are words
    wanted+=(${packages[$purpose]})
  done
  for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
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
    -DFRONTEND_PACKAGE_TESTS="$package_tests" "${tree_options[@]}" >/dev/null
  cmake --build "$build"
}

# Configures and builds another tree of the same sources, e.g.
# build_tree "$root/build-asan" -DFRONTEND_SANITIZERS=address,undefined
build_tree() {
  local tree=$1
  shift
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tree_options[@]}" "$@" \
    >/dev/null
  cmake --build "$tree"
}

# libpng's Debian source, unpacked into TREE/_deps/libpng for a Windows tree to build it from,
# before that tree is configured; fetched once, with apt-get source, which may first add a deb-src
# entry for the configured archive to the machine's apt sources (scripts/lib/libpng-source).
fetch_windows_sources() {
  local tree=$1
  [ -f "$tree/_deps/libpng/png.h" ] && return 0
  echo "Fetching Debian's libpng1.6 source into $tree/_deps"
  "$root/scripts/lib/libpng-source" "$tree/_deps" >/dev/null
}

# The Windows tree, cross-built with MinGW-w64 (cmake/mingw-w64-x86_64.cmake): both programs as
# .exe files and their tests, run under Wine by `ctest --test-dir build-windows`.
build_windows() {
  fetch_windows_sources "$build_win"
  cmake -S "$root" -B "$build_win" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" "${tree_options[@]}" >/dev/null
  cmake --build "$build_win"
}

# A virtual X display with the openbox window manager, started as the end-to-end tests start
# theirs (tests/e2e/desktop.py), for a script that runs programs without a display: exports
# DISPLAY. The desktop ends with stop_virtual_desktop, or when the script ends, as its input closes.
start_virtual_desktop() {
  coproc virtual_desktop { exec python3 "$root/tests/e2e/desktop.py"; }
  local display=
  read -r display <&"${virtual_desktop[0]}" || true
  if [ -z "$display" ]; then
    echo "The virtual desktop (Xvfb with openbox) did not start" >&2
    return 1
  fi
  export DISPLAY=$display
}

stop_virtual_desktop() {
  local pid=${virtual_desktop_PID:-}
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
