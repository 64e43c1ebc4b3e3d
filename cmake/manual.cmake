# The manual page and the package's changelog. The page in doc/ has an empty
# .Os line (mandoc's lint notes any argument there), which the installed page
# fills with "vexmor" and VEXMOR_VERSION; the changelog's newest entry must be
# that version's. Both are installed gzipped, as Debian has them, when there is
# a gzip: VEXMOR_MANUAL and VEXMOR_CHANGELOG name the files to install.
file(READ doc/vexmor.1 manual)
string(REGEX MATCHALL "\n\\.Os[^\n]*" os_lines "\n${manual}")
if(NOT os_lines STREQUAL "\n.Os")
  message(FATAL_ERROR "doc/vexmor.1: the one .Os line must be empty; the build fills it in")
endif()
string(REPLACE "\n.Os\n" "\n.Os vexmor ${VEXMOR_VERSION}\n" manual "${manual}")
file(CONFIGURE OUTPUT doc/vexmor.1 CONTENT "${manual}" @ONLY)
file(STRINGS packaging/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^vexmor \\(${VEXMOR_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not vexmor (${VEXMOR_VERSION}): ${newest}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS doc/vexmor.1 packaging/changelog)
configure_file(packaging/changelog doc/changelog COPYONLY)
set(VEXMOR_MANUAL ${CMAKE_BINARY_DIR}/doc/vexmor.1)
set(VEXMOR_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
find_program(VEXMOR_GZIP gzip)
if(VEXMOR_GZIP)
  add_custom_command(OUTPUT doc/vexmor.1.gz doc/changelog.gz
    COMMAND ${VEXMOR_GZIP} -9nkf vexmor.1 changelog
    DEPENDS ${VEXMOR_MANUAL} ${VEXMOR_CHANGELOG}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/doc)
  add_custom_target(vexmor_docs ALL DEPENDS doc/vexmor.1.gz doc/changelog.gz)
  string(APPEND VEXMOR_MANUAL .gz)
  string(APPEND VEXMOR_CHANGELOG .gz)
endif()
