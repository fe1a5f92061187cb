# SPDX-License-Identifier: MIT
# `cpack -G DEB` (preset deb): three packages as Debian splits a library.
#   byterank          the program and its manual page
#   libbyterank0      the shared library, for programs that load it
#   libbyterank-dev   headers, static library, pkg-config files and CMake
#                     package, for building against it; needs libbyterank0
#                     of the same version
# Each carries its copyright file in Debian's machine-readable format, made
# from LICENSE, and a changelog. Without the shared library (the preset builds
# both), only the program's package is made.

set(CPACK_PACKAGE_NAME byterank)
set(CPACK_PACKAGE_VENDOR "The byterank authors")
set(CPACK_PACKAGE_CONTACT "byterank maintainers <maintainers@users.noreply.c-seed-4bfe1a4e.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME byterank)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_DESCRIPTION "byte-rank filter: move-to-front and distance-scaled move-ahead
byterank turns a file into another of the same length by replacing each
byte with its position in an adaptive list of the 256 byte values:
move-to-front, or a distance-scaled move-ahead that moves a byte forward
only as far as the gap since its previous occurrence allows. It suits the
output of a block sort, ahead of an entropy coder.")

set(BYTERANK_DEB_LIBRARY "byte-rank transforms for compressors")
set(BYTERANK_DEB_ABOUT "byterank codes buffers with move-to-front or a distance-scaled move-ahead,
the byte-rank transforms that follow a block sort in a compressor, through
the fastest vector kernels the CPU runs. It has a C API and an inline C++
layer over it, allocates nothing and needs nothing of the C++ runtime.")
set(CPACK_DEBIAN_LIB_PACKAGE_NAME libbyterank${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "${BYTERANK_DEB_LIBRARY} (shared library)
${BYTERANK_DEB_ABOUT}
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libbyterank-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${CPACK_DEBIAN_LIB_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "${BYTERANK_DEB_LIBRARY} (development files)
${BYTERANK_DEB_ABOUT}
.
This package holds the headers, the static library, the pkg-config files
and the CMake package.")

set(BYTERANK_DEB_DIR ${PROJECT_BINARY_DIR}/debian)

# ldconfig runs from a trigger, as Debian wants, not from maintainer scripts.
file(WRITE ${BYTERANK_DEB_DIR}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${BYTERANK_DEB_DIR}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianLdconfig.cmake)

if(BYTERANK_STATIC_AND_SHARED)
  set(CPACK_COMPONENTS_ALL cli lib dev)
else()
  set(CPACK_COMPONENTS_ALL cli)
  message(STATUS "Debian packages: the program's only (the library's need "
    "-DBYTERANK_STATIC_AND_SHARED=ON, as the deb preset sets)")
endif()

# The copyright file: LICENSE as the licence text of a machine-readable file,
# every line indented and empty lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n$" "" licence "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${BYTERANK_DEB_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: byterank
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${holder}
License: MIT

License: MIT
 ${licence}
")

# The changelog of this native package: one entry, the release.
byterank_release_date(date "%a, %d %b %Y %H:%M:%S +0000")
file(WRITE ${BYTERANK_DEB_DIR}/changelog
"byterank (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
find_program(BYTERANK_GZIP gzip)
set(docs ${BYTERANK_DEB_DIR}/copyright)
if(BYTERANK_GZIP)
  execute_process(COMMAND ${BYTERANK_GZIP} -9nf ${BYTERANK_DEB_DIR}/changelog
    COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND docs ${BYTERANK_DEB_DIR}/changelog.gz)
endif()

# Only in the packages (a component's install), not in `cmake --install`.
foreach(component cli lib dev)
  string(TOUPPER ${component} upper)
  install(FILES ${docs}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)
