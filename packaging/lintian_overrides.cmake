# Run by cpack after it has installed what it packs and before it makes the
# package (CPACK_PRE_BUILD_SCRIPTS), for the portable build: the .deb gets
# packaging/lintian-overrides as usr/share/lintian/overrides/vexmor, which says
# why lintian finds libraries inside the program. The .rpm and the tarball have
# no use for it.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(folder ${CPACK_TEMPORARY_DIRECTORY}/usr/share/lintian/overrides)
file(MAKE_DIRECTORY ${folder})
file(COPY_FILE ${CPACK_VEXMOR_SOURCE_DIR}/packaging/lintian-overrides ${folder}/vexmor)
file(CHMOD ${folder}/vexmor PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
