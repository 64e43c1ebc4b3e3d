# Run by cpack after it has made its packages and normalize.cmake has settled
# them (CPACK_POST_BUILD_SCRIPTS): writes SHA256SUMS in the folder cpack puts
# the packages in (it copies them there after this), as sha256sum writes and
# reads it, one line for each package of this run.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(SHA256 ${package} sum)
  get_filename_component(name ${package} NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
if(sums)
  file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
  message(STATUS "Checksums: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
endif()
