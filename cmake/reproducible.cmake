# The same bytes from the same commit: the Windows zips and the Debian package,
# built again in another folder, at another time, with another umask, are
# identical. What would make them differ is taken out here.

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
  # binaries.
  add_link_options(-Wl,--no-insert-timestamp)
endif()
