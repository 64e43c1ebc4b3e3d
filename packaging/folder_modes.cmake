# Run by cpack after it has installed what it packs and before it packs it
# (CPACK_PRE_BUILD_SCRIPTS).
#
# Installing makes folders with the mode the builder's umask leaves, and cpack
# packs the modes as they are: every folder it packs gets rwxr-xr-x instead.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
