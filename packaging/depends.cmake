# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE).
#
# The Debian package's Depends line comes from dpkg-shlibdeps, run here on the
# program and the simulated server as built. CPack's own way to it
# (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) would also put ldconfig calls into the
# package's maintainer scripts for any library below /usr/lib, though ldconfig
# never looks in the simulated server's private folder, /usr/lib/vexmor.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# dpkg-shlibdeps wants to be run from a source package's top folder.
set(work "${CPACK_VEXMOR_BINARY_DIR}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(
  COMMAND dpkg-shlibdeps -O ${CPACK_VEXMOR_SHLIBDEPS_OPTIONS} ${CPACK_VEXMOR_ELF_FILES}
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE found
  ERROR_VARIABLE problem)
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps (Debian: dpkg-dev) could not tell the package's dependencies: ${problem}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
