# The Debian package of both programs, made by `cpack -G DEB` in the build directory
# (scripts/package). The libraries the binaries link to (libqt6widgets6, libpng16-16, libxcb1 and
# the rest) are found in the binaries themselves by dpkg-shlibdeps; named here is what they load
# or draw with at run time without linking to it: the X11 platform plugin, without which no window
# opens, and a font that has the Chinese captions.
#
# The maintainer is the project itself, at an address under home.arpa: like the programs' AppStream
# names, the project has no domain of its own, and home.arpa (RFC 8375) is one nobody owns, so the
# address can never reach a stranger. A distribution or anyone who rebuilds the package names
# themselves, e.g. -DFRONTEND_PACKAGE_MAINTAINER="Li Lei <lilei@example.org>".
set(FRONTEND_PACKAGE_MAINTAINER
    "The subscription-frontends authors <subscription-frontends@home.arpa>" CACHE STRING
    "Maintainer field of the Debian package: a name and an e-mail address")
# A tree configured before this default kept the old one, which lintian rejects.
if(FRONTEND_PACKAGE_MAINTAINER STREQUAL "frontlite and frontdual packager <root@localhost>")
  set_property(CACHE FRONTEND_PACKAGE_MAINTAINER PROPERTY VALUE
               "The subscription-frontends authors <subscription-frontends@home.arpa>")
endif()

include("${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake")
set(package_doc "${CMAKE_INSTALL_DATADIR}/doc/subscription-frontends")

# The licence in the machine-readable form Debian reads, installed by `cmake --install` too: it
# names every licence of what is installed, and holds the MIT text of LICENSE.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION "${package_doc}")

# The changelog names the package's version; one left behind after a version change would tell
# apt and the user that this is the old release.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^subscription-frontends \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with an entry for version "
                      "${PROJECT_VERSION}: add one above \"${changelog_top}\"")
endif()
gzip_files(package_changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")

# What only the package carries (component debian): the changelog in Debian's format, named
# changelog.gz as lintian wants it of a package whose version has no Debian revision, and the
# lintian overrides. `cmake --install` leaves them out; CPack installs them next to the rest.
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz" DESTINATION "${package_doc}"
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME subscription-frontends
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME subscription-frontends)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${FRONTEND_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "subscription-conversion link composers frontlite and frontdual")
# Lines of at most 80 characters, as apt and dpkg show them on a terminal.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two small desktop programs with Chinese windows that turn a proxy-subscription
link into a conversion link: a URL asking a subscription-conversion backend to
return the subscription in a client's format (Clash, mixed/Base64, Surfboard,
quanx). frontlite addresses a backend on this computer; frontdual also an
online conversion service. They never open a network connection.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei, fonts-wqy-zenhei")
# On a Wayland desktop without it Qt falls back to XWayland, which works but scales and places
# windows as an X client; qt6-wayland lets the windows be native Wayland windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
