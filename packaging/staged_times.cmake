# Run by cpack after it has installed what it packs and before it makes the
# package (CPACK_PRE_BUILD_SCRIPTS): every file and folder it staged gets the
# time of SOURCE_DATE_EPOCH, the commit's (source_date.cmake). An installed
# file keeps the time it had in the source or build folder, which rpmbuild
# would otherwise write into the .rpm's header; it only lowers later ones.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH}
                        ${CPACK_TEMPORARY_DIRECTORY} ${entries}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not set the times of the staged files")
endif()
