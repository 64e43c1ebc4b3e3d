# Installation: the program in bin/, the simulated server in lib/vexmor/, which
# the program tries, relative to its own folder, only when no runtime is found
# beside it or by the loader's search.
include(GNUInstallDirs)
if(WIN32)
  # On Windows, the zip's layout: vexmor.exe, README.txt and LICENSE.txt at the top,
  # the simulated server in simulated\, where the program looks only after the
  # real runtime. The two texts get Windows line ends.
  configure_file(doc/README-windows.txt ${CMAKE_BINARY_DIR}/generated/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/generated/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS vexmor RUNTIME DESTINATION .)
  install(TARGETS velmora_simulated RUNTIME DESTINATION simulated)
  install(FILES ${CMAKE_BINARY_DIR}/generated/README.txt ${CMAKE_BINARY_DIR}/generated/LICENSE.txt
          DESTINATION .)
else()
  install(TARGETS vexmor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS velmora_simulated LIBRARY DESTINATION lib/vexmor)
  install(FILES ${VEXMOR_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The portable downloads link libedit, the terminal library and parts of
  # libbsd into the program: their notices follow vexmor's in its copyright
  # file.
  set(copyright ${CMAKE_SOURCE_DIR}/packaging/copyright)
  if(VEXMOR_PORTABLE)
    file(READ packaging/copyright own)
    file(READ packaging/copyright-linked linked)
    set(copyright ${CMAKE_BINARY_DIR}/generated/copyright)
    file(WRITE ${copyright} "${own}\n${linked}")
  endif()
  install(FILES ${copyright} ${VEXMOR_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME vexmor)
set(CPACK_PACKAGE_VERSION ${VEXMOR_VERSION})
set(CPACK_PACKAGE_VENDOR "vexmor developers")
set(CPACK_PACKAGE_CONTACT "vexmor developers <dev@vexmor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "remote console on a Pellomar server through the Velmora runtime")
# Lines of at most 79 characters: the package's control file puts a blank
# before each.
set(CPACK_PACKAGE_DESCRIPTION
  "vexmor sends one command at a time to a Pellomar server's remote console
through the Velmora runtime library, prints a time-stamped record and the
server's reply, asks before sending a command whose first letter is E or Q,
as exit and quit are, which shut the server down, and can copy the session
into a transcript file. The package includes a
simulated server, so that vexmor runs without the real runtime.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# The Depends line: packaging/depends.cmake.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/depends.cmake)
set(CPACK_VEXMOR_BINARY_DIR ${CMAKE_BINARY_DIR})
set(CPACK_VEXMOR_ELF_FILES ${CMAKE_BINARY_DIR}/vexmor ${CMAKE_BINARY_DIR}/libvelmora.so)
# The portable build's minimum versions are those of the Debian 11 root it was
# linked against, not this machine's: Debian 12 dates sysconf, which the static
# terminal library calls, from glibc 2.34.
if(VEXMOR_PORTABLE)
  set(CPACK_VEXMOR_SHLIBDEPS_OPTIONS --admindir=${CMAKE_SYSROOT}/var/lib/dpkg)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
if(VEXMOR_PORTABLE)
  # The portable build gives the three Linux downloads: vexmor_1.0a_amd64.deb,
  # vexmor-1.0a-1.x86_64.rpm and vexmor-1.0a-linux-x86_64.tar.gz, whose
  # folder of the same name holds bin/, lib/ and share/ as installed.
  set(CPACK_GENERATOR DEB RPM TGZ)
  set(CPACK_PACKAGE_FILE_NAME vexmor-${VEXMOR_VERSION}-linux-x86_64)
  # The .rpm says what the .deb says, and lets rpm find its requirements in the
  # binaries. It owns only its own folders; it offers nothing found in its
  # files, the simulated server being no library for other programs (nor a
  # stand-in for the real runtime's package). The times in it are the
  # commit's (SOURCE_DATE_EPOCH), and the build host a fixed name.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  # (An .rpm's summary begins with a capital.)
  string(REGEX REPLACE "^r" "R" CPACK_RPM_PACKAGE_SUMMARY "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/man /usr/share/man/man1)
  set(CPACK_RPM_SPEC_MORE_DEFINE [[
%define packager vexmor developers <dev@vexmor.invalid>
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none]])
  set(CPACK_RPM_DEFAULT_DIR_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_RPM_COMPRESSION_TYPE xz)
  set(CPACK_RPM_USER_FILELIST "%doc /usr/share/doc/vexmor/changelog.gz"
      "%license /usr/share/doc/vexmor/copyright")
  # The .deb says, for lintian, why the program embeds libraries. This runs
  # before staged_times.cmake, which then gives the file its time.
  list(PREPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/lintian_overrides.cmake)
elseif(WIN32)
  # vexmor-1.0a-win64.zip and vexmor-1.0a-win32.zip, the files at the top.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vexmor-${VEXMOR_VERSION}-win${VEXMOR_WINDOWS_BITS})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
