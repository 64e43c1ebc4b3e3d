# Run by cpack before it installs what it packs (CPACK_INSTALL_SCRIPTS).
#
# cpack and the tools it runs (strip for the PE time stamp of the Windows
# binaries, then normalize.cmake's strip-nondeterminism and dpkg-deb) take the
# times they write from SOURCE_DATE_EPOCH. Set here, in cpack's own
# environment, to the time of the commit being packaged, unless it is set
# already: the same commit then gives the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: $ENV{SOURCE_DATE_EPOCH}")
  endif()
  message(STATUS "Package times: SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}, as set")
  return()
endif()

# The commit of the source folder itself: git looks no further up for one, as
# it would for a copy of the source inside another repository.
get_filename_component(above "${CPACK_VEXMOR_SOURCE_DIR}" DIRECTORY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "GIT_CEILING_DIRECTORIES=${above}" git log -1 --format=%ct
  WORKING_DIRECTORY "${CPACK_VEXMOR_SOURCE_DIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE epoch
  ERROR_VARIABLE problem
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
  message(WARNING "No commit to take the package times from (${status} ${problem}): the "
                  "packages carry the time they were made. Set SOURCE_DATE_EPOCH to fix them.")
  return()
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
message(STATUS "Package times: SOURCE_DATE_EPOCH=${epoch}, the time of the commit")
