# Cross-builds the programs for 64-bit Windows with Debian's MinGW-w64 compilers, e.g.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# (scripts/lib/common.sh: build_windows). The posix thread model is the one whose libstdc++ has
# std::thread and std::mutex; its price is libwinpthread, which -static links in together with
# libstdc++ and libgcc, so a built .exe asks Windows for none but Windows' own DLLs and can be
# copied alone to a machine that has no MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Headers and libraries only from the MinGW-w64 tree (zlib from libz-mingw-w64-dev lives there),
# never the Linux ones in /usr/include; programs (the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests (add_test with a target as COMMAND) run under Wine in the tree's own prefix,
# build-windows/wineprefix, which scripts/lib/wine-run makes on first use; a prefix shared with
# the user's ~/.wine could hold fonts or settings that make a test pass here and fail elsewhere.
set(FRONTEND_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
# The prefix that every other is copied from (scripts/lib/wine-prefix, WINE_TEMPLATE).
set(FRONTEND_WINE_TEMPLATE "${CMAKE_BINARY_DIR}/wineprefix-template")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/lib/wine-run;${FRONTEND_WINE_PREFIX}")
