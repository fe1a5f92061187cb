# SPDX-License-Identifier: MIT
# The manual page, installed gzipped (as Debian's policy wants) where gzip is
# found; -n keeps the file the same from one build to the next.
byterank_release_date(BYTERANK_MAN_DATE "%Y-%m-%d")
configure_file(${PROJECT_SOURCE_DIR}/man/byterank.1.in ${PROJECT_BINARY_DIR}/man/byterank.1 @ONLY)
find_program(BYTERANK_GZIP gzip)
if(BYTERANK_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/byterank.1.gz
    COMMAND ${BYTERANK_GZIP} -9nc ${PROJECT_BINARY_DIR}/man/byterank.1 > byterank.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/man/byterank.1
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man VERBATIM)
  add_custom_target(byterank_man ALL DEPENDS ${PROJECT_BINARY_DIR}/man/byterank.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/byterank.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
else()
  install(FILES ${PROJECT_BINARY_DIR}/man/byterank.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
endif()
