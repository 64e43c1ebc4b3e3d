# Run by cpack after it has made its packages (CPACK_POST_BUILD_SCRIPTS).
#
# CPack 3.25 packs a zip's members in the order the file system lists them,
# with the builder's user and group ids and their MS-DOS times in the builder's
# time zone, and gives the .deb's own members (debian-binary, control.tar.gz,
# data.tar.gz) the modes of the builder's umask. strip-nondeterminism puts a
# zip's members in the order of their names, with owner 0, modes 644 or 755
# and times in UTC, and the .deb's members with modes 644; the times it writes
# are SOURCE_DATE_EPOCH's, as are cpack's own (source_date.cmake). Then SHA256SUMS in the folder cpack puts the packages in
# (it makes them in a folder of its own and copies them there after this), as
# sha256sum writes and reads it: one line for each package of this run.
find_program(VEXMOR_STRIP_NONDETERMINISM strip-nondeterminism)
if(NOT VEXMOR_STRIP_NONDETERMINISM)
  message(FATAL_ERROR "The packages need strip-nondeterminism (Debian: strip-nondeterminism) "
                      "to be the same bytes from the same commit")
endif()
set(timestamp "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(timestamp --timestamp $ENV{SOURCE_DATE_EPOCH})
endif()

set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    set(type zip)
  elseif(package MATCHES "\\.deb$")
    set(type ar)
  else()
    message(FATAL_ERROR "${package}: only zips and .debs are made reproducible")
  endif()
  # The ar normalizer is off unless asked for.
  execute_process(COMMAND ${VEXMOR_STRIP_NONDETERMINISM} --type ${type} --normalizers=+${type}
                          ${timestamp} ${package}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
  endif()
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
if(sums)
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
  message(STATUS "Checksums: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
endif()
