# The libraries of the Windows build that Debian does not package for MinGW-w64, built here from
# Debian's own sources with the cross compiler, as static libraries:
#   PNG::PNG           libpng from the libpng1.6 source package, against libz-mingw-w64-dev's
#                      static zlib; linked the same way as FindPNG's target in the Linux build.
#   GTest::gtest_main  GoogleTest from the googletest package (/usr/src/googletest).
# Included by the top-level CMakeLists.txt before the project's warning options, which are meant
# for the project's own code, not for these sources.

# libpng's source is fetched before the first configure, by the scripts
# (scripts/lib/libpng-source build-windows/_deps, in build_windows of scripts/lib/common.sh): it
# may add a deb-src entry to the machine's apt sources, which is no business of a configure step.
# Configuring only takes what is there.
set(FRONTEND_LIBPNG_SOURCE "${CMAKE_BINARY_DIR}/_deps/libpng" CACHE PATH
    "Unpacked libpng source for the Windows build (scripts/lib/libpng-source)")
if(NOT EXISTS "${FRONTEND_LIBPNG_SOURCE}/png.h")
  message(FATAL_ERROR "No libpng source in ${FRONTEND_LIBPNG_SOURCE}: fetch it first with "
                      "scripts/lib/libpng-source ${CMAKE_BINARY_DIR}/_deps")
endif()

# Only a static zlib keeps the programs free of zlib1.dll; libz-mingw-w64-dev has both.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# libpng's own CMakeLists.txt would also build the shared library, its tools and their install
# rules; the library itself is these files and the configuration that libpng ships for builds
# without its configure step (scripts/pnglibconf.h.prebuilt: the default features, no SIMD code).
enable_language(C)
# The programs only read PNG files (the pictures they carry), so libpng is configured without its
# writing half, which would bring zlib's compressor too: about 70 KiB of each .exe.
set(libpng_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c
                   pngrutil.c pngset.c pngtrans.c)
list(TRANSFORM libpng_sources PREPEND "${FRONTEND_LIBPNG_SOURCE}/")
file(READ "${FRONTEND_LIBPNG_SOURCE}/scripts/pnglibconf.h.prebuilt" libpng_config)
string(REGEX REPLACE "#define PNG_((SIMPLIFIED_)?WRITE[A-Za-z0-9_]*|SAVE_INT_32)_SUPPORTED\n" ""
       libpng_config "${libpng_config}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/_deps/libpng-config/pnglibconf.h"
     CONTENT "${libpng_config}" @ONLY)
add_library(png_static STATIC ${libpng_sources})
target_include_directories(png_static SYSTEM PUBLIC "${FRONTEND_LIBPNG_SOURCE}"
                                                    "${CMAKE_BINARY_DIR}/_deps/libpng-config")
target_link_libraries(png_static PUBLIC ZLIB::ZLIB)
# Debian's sources, not ours: a warning of a newer compiler in them is not ours to fix.
set_target_properties(png_static PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
add_library(PNG::PNG ALIAS png_static)

set(INSTALL_GTEST OFF)
set(gtest_force_shared_crt OFF)
add_subdirectory(/usr/src/googletest/googletest "${CMAKE_BINARY_DIR}/_deps/googletest"
                 EXCLUDE_FROM_ALL SYSTEM)
set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
