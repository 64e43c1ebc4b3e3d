# The portable Linux build (preset linux-portable): clang against the Debian 11
# system root that packaging/debian11_root.sh makes (Debian: clang-14
# mmdebstrap). Linked against Debian 11's C library (2.31), the binaries ask
# for no symbol version newer than GLIBC_2.17, so they run on every
# distribution from glibc 2.17 on; the C++ library and libgcc are linked in,
# since older systems have older ones, and so are libedit and the terminal
# library (libtinfo), which a system may lack, so that the program needs
# nothing of a system but the C library and its terminfo database; nothing but
# the runtime's entry points is exported.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# cmake/packaging.cmake makes the .deb, the .rpm and the tarball from it.
set(VEXMOR_PORTABLE ON)
# cmake/line_editing.cmake links the root's static libedit, libtinfo, libbsd
# and libmd. The static libtinfo looks for the terminfo database where
# Debian's does, in /etc/terminfo, /lib/terminfo and /usr/share/terminfo (and
# $TERMINFO, ~/.terminfo), which covers every distribution's.
set(VEXMOR_LINE_EDITING_STATIC ON)

# The root, in the source folder unless VEXMOR_SYSROOT names another; CMake's
# compiler checks are given it too.
if(NOT VEXMOR_SYSROOT)
  get_filename_component(VEXMOR_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-sysroot/debian11 ABSOLUTE)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEXMOR_SYSROOT)
if(NOT EXISTS ${VEXMOR_SYSROOT}/usr/include/c++/10)
  message(FATAL_ERROR "No Debian 11 root at ${VEXMOR_SYSROOT}: make it with packaging/debian11_root.sh")
endif()
set(CMAKE_SYSROOT ${VEXMOR_SYSROOT})

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET x86_64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET x86_64-linux-gnu)

# The root's path in no binary: the headers are named from its top (/usr/...).
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${VEXMOR_SYSROOT}=")
# libstdc++ and libgcc linked in, and what they define kept inside the binary.
# (The simulated server's own exports are its entry points alone, by the
# version script of runtimes/CMakeLists.txt.)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc -Wl,--exclude-libs,ALL")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
