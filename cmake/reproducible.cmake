# The same bytes from the same commit: the Windows zips and the Linux packages,
# built again in another folder, on another file system, by another user, at
# another time, with another umask, are identical. What would make them differ
# is taken out here and, when cpack runs, by the scripts in packaging/ named at
# the end.

# No path of the checkout in what is compiled: __FILE__ and the debug
# information name files from the top of the source or of the build folder
# ("session/session.cc", "generated/invocation/version.h"), so that a binary's
# bytes do not depend on where it was built (the ELF build id is a hash that
# covers the debug information). Debug builds keep the whole paths for
# debuggers; nothing that is shipped is built so.
add_compile_options(
  "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
  "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

if(MINGW)
  # No time of the link in the PE header and the export table of the Windows
  # binaries. Stripping them, as cpack does, writes the header's time again:
  # packaging/source_date.cmake makes that the time of the commit.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# cpack runs source_date.cmake before it installs what it packs: it sets
# SOURCE_DATE_EPOCH to the time of the commit, unless it is set already, for
# every time cpack and the tools it runs write; staged_times.cmake gives what
# it installed that time before it packs. After it has made the packages,
# normalize.cmake settles what CPack leaves to the machine (the zips with
# strip-nondeterminism, the .deb and the tarball made again by dpkg-deb and
# tar), and checksums.cmake writes SHA256SUMS beside them.
set(CPACK_VEXMOR_SOURCE_DIR ${CMAKE_SOURCE_DIR})
list(APPEND CPACK_INSTALL_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/source_date.cmake)
list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/staged_times.cmake)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/normalize.cmake
            ${CMAKE_SOURCE_DIR}/packaging/checksums.cmake)
