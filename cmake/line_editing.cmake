# The line editor at a POSIX terminal (terminal/line_editor_libedit.cc), with
# its history (history/history.cc, history/history_file_posix.cc): libedit
# (Debian: libedit-dev), the terminal library it draws with, and libbsd, whose
# strnunvisx reads the history file's escapes (libedit-dev brings libbsd-dev).
# With VEXMOR_LINE_EDITING AUTO, a build without them reads every line as it
# comes (terminal/line_editor_plain.cc) and says so here; ON requires them, as
# the developers' presets, CI and every download do; OFF leaves them out.
# Windows builds read as they come always: the console edits the line itself.
# VEXMOR_LINE_EDITING_STATIC (the portable build) links their static archives
# into the program (and libmd's, which libbsd's may need).
set(VEXMOR_LINE_EDITING AUTO CACHE STRING "Line editing and history at a POSIX terminal with libedit: AUTO, ON or OFF")
set_property(CACHE VEXMOR_LINE_EDITING PROPERTY STRINGS AUTO ON OFF)
if(NOT VEXMOR_LINE_EDITING MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "VEXMOR_LINE_EDITING is AUTO, ON or OFF, not ${VEXMOR_LINE_EDITING}")
endif()

# Which editor was built, for the tests: libedit or plain.
set(VEXMOR_LINE_EDITOR plain)
if(WIN32 OR VEXMOR_LINE_EDITING STREQUAL "OFF")
  target_sources(vexmor_core PRIVATE terminal/line_editor_plain.cc)
  return()
endif()

if(VEXMOR_LINE_EDITING_STATIC)
  set(libraries edit:libedit.a tinfo:libtinfo.a bsd:libbsd.a md:libmd.a)
else()
  set(libraries edit:edit tinfo:tinfo bsd:bsd)
endif()
find_path(VEXMOR_HISTEDIT_INCLUDE histedit.h)
find_path(VEXMOR_TERMCAP_INCLUDE termcap.h)
find_path(VEXMOR_VIS_INCLUDE bsd/vis.h)
set(found ${VEXMOR_HISTEDIT_INCLUDE} ${VEXMOR_TERMCAP_INCLUDE} ${VEXMOR_VIS_INCLUDE})
set(linked)
foreach(library ${libraries})
  string(REPLACE ":" ";" names ${library})
  list(GET names 0 name)
  list(GET names 1 file)
  find_library(VEXMOR_LIB${name} NAMES ${file})
  list(APPEND found ${VEXMOR_LIB${name}})
  list(APPEND linked ${VEXMOR_LIB${name}})
endforeach()

if("${found}" MATCHES "NOTFOUND")
  if(VEXMOR_LINE_EDITING STREQUAL "ON")
    message(FATAL_ERROR "Line editing needs libedit, its terminal library and libbsd (Debian: libedit-dev): ${found}")
  endif()
  message(WARNING "libedit or libbsd not found (Debian: libedit-dev): at a terminal, vexmor reads lines "
                  "without editing or history")
  target_sources(vexmor_core PRIVATE terminal/line_editor_plain.cc)
  return()
endif()
set(VEXMOR_LINE_EDITOR libedit)
target_sources(vexmor_core PRIVATE terminal/line_editor_libedit.cc history/history.cc
  history/history_file_posix.cc)
target_include_directories(vexmor_core PRIVATE ${VEXMOR_HISTEDIT_INCLUDE} ${VEXMOR_TERMCAP_INCLUDE}
  ${VEXMOR_VIS_INCLUDE})
target_link_libraries(vexmor_core PUBLIC ${linked})
