# Run by cpack after it has made its packages, in the folder of its own where it
# makes them, before it copies them out (CPACK_POST_BUILD_SCRIPTS). It settles
# what CPack 3.25 leaves to the machine that builds, with the times of
# SOURCE_DATE_EPOCH, as cpack's own (source_date.cmake):
#
# - A zip's members come in the order the file system lists them, with the
#   builder's user and group ids and MS-DOS times in the builder's time zone.
#   strip-nondeterminism puts them in the order of their names, with owner 0,
#   modes 644 or 755 and times in UTC.
# - A .deb's Installed-Size counts each folder's size on disk, which differs
#   from one kind of file system to another; its folders and its own members
#   (debian-binary, control.tar.gz, data.tar.gz) get the modes of the builder's
#   umask. The package is made again by dpkg-deb from what cpack installed and
#   its control files, with Installed-Size as dpkg counts it (each file's size
#   in KiB rounded up, 1 for each folder) and folders rwxr-xr-x: entries in the
#   order of their names, owned by root, with SOURCE_DATE_EPOCH's time.
# - A tarball's members, likewise, come in the order the file system lists
#   them, with the builder's owners and the modes of the builder's umask. It is
#   made again by GNU tar, in the order of the names, owned by root, modes
#   rw-r--r-- and rwxr-xr-x, with SOURCE_DATE_EPOCH's time, and gzip without a
#   name or time of its own.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    find_program(VEXMOR_STRIP_NONDETERMINISM strip-nondeterminism)
    if(NOT VEXMOR_STRIP_NONDETERMINISM)
      message(FATAL_ERROR "The zips need strip-nondeterminism (Debian: strip-nondeterminism) "
                          "to be the same bytes from the same commit")
    endif()
    set(timestamp "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(timestamp --timestamp $ENV{SOURCE_DATE_EPOCH})
    endif()
    execute_process(COMMAND ${VEXMOR_STRIP_NONDETERMINISM} --type zip ${timestamp} ${package}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip-nondeterminism failed on ${package}")
    endif()
  elseif(package MATCHES "\\.deb$")
    # CPack's staging folder: the installed files beside CPack's control files.
    set(staged ${CPACK_TEMPORARY_DIRECTORY})
    set(root ${CPACK_TOPLEVEL_DIRECTORY}/dpkg-deb)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/DEBIAN)
    file(GLOB installed LIST_DIRECTORIES true ${staged}/*)
    list(FILTER installed EXCLUDE REGEX "/(debian-binary|control|md5sums|(control|data)\\.tar\\..*)$")
    file(COPY ${installed} DESTINATION ${root})
    file(COPY ${staged}/control ${staged}/md5sums DESTINATION ${root}/DEBIAN)
    # Folders made with the builder's umask.
    file(CHMOD_RECURSE ${root} DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
    list(FILTER entries EXCLUDE REGEX "^DEBIAN(/|$)")
    set(size 0)
    set(paths ${root})
    foreach(entry IN LISTS entries)
      list(APPEND paths ${root}/${entry})
      if(IS_DIRECTORY ${root}/${entry})
        math(EXPR size "${size} + 1")
      else()
        file(SIZE ${root}/${entry} bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ ${root}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE ${root}/DEBIAN/control "${control}")

    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${paths}
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "could not set the times of the files to package")
      endif()
    endif()
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${root} ${package}
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-deb (Debian: dpkg) could not make ${package} again")
    endif()
  elseif(package MATCHES "\\.rpm$")
    # Nothing: rpmbuild took the commit's time and a fixed build host from the
    # definitions cmake/packaging.cmake hands it.
  elseif(package MATCHES "\\.tar\\.gz$")
    # Made again by GNU tar from CPack's staging folder, which holds the one
    # folder the tarball unpacks to.
    set(epoch "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(epoch --mtime=@$ENV{SOURCE_DATE_EPOCH})
    endif()
    get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
    execute_process(
      COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
              --mode=u+rw,go=rX ${epoch} -C ${CPACK_TOPLEVEL_DIRECTORY} -cf - ${top}
      COMMAND gzip -9n
      OUTPUT_FILE ${package}
      RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
      message(FATAL_ERROR "tar and gzip could not make ${package} again")
    endif()
  else()
    message(FATAL_ERROR "${package}: only zips, .debs, .rpms and .tar.gz files are made reproducible")
  endif()
endforeach()
