# Run by cpack after it has made its packages and normalize.cmake has settled
# them (CPACK_POST_BUILD_SCRIPTS): writes SHA256SUMS in the folder cpack puts
# the packages in (it copies them there after this), as sha256sum writes and
# reads it, one line a package in the order of their names. cpack runs this
# once for each kind of package it makes (the portable Linux build makes
# three): the lines of this run's packages replace theirs, and those of other
# packages still in the folder stay.
set(lines "")
set(names "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  list(APPEND lines "${sum}  ${name}")
  list(APPEND names ${name})
endforeach()
if(NOT lines)
  return()
endif()
set(sums ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
if(EXISTS ${sums})
  file(STRINGS ${sums} earlier)
  foreach(line IN LISTS earlier)
    # (The name is matched before it is used: an if() expands ${CMAKE_MATCH_1}
    # before it runs the match.)
    if(NOT line MATCHES "^[0-9a-f]+  (.+)$")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    if(NOT name IN_LIST names AND EXISTS ${CPACK_PACKAGE_DIRECTORY}/${name})
      list(APPEND lines "${line}")
    endif()
  endforeach()
endif()
# In the order of the names, which follow the 64 digits and two blanks.
list(TRANSFORM lines REPLACE "^([0-9a-f]+)  (.+)$" "\\2  \\1")
list(SORT lines)
list(TRANSFORM lines REPLACE "^(.+)  ([0-9a-f]+)$" "\\2  \\1")
list(JOIN lines "\n" text)
file(WRITE ${sums} "${text}\n")
message(STATUS "Checksums: ${sums}")
