# The runtime's entry points, exported by the stand-ins and nothing else. On
# Windows, module-definition files make them export the entry points by ordinal
# only, as the real velmora.dll does; on Linux, a version script keeps every
# other symbol of the simulated server (the C++ library's templates among them)
# out of its exports. Both are written from the list of entry points in
# platform/velmora_abi.h, as this build's compiler reads it, so that they cannot
# drift from the program's header. On 32-bit Windows the entry points are
# __stdcall, whose symbols carry the size of their arguments
# (RuntimeInitialize@8): 4 bytes a parameter there.

include_guard(GLOBAL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/velmora_abi.h)

# Sets `variable` to the entry points, each "VELMORA_ENTRY name ordinal (arguments)".
function(velmora_entry_points variable)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/velmora_entry_points.cc)
  file(WRITE ${source}
    "#include \"platform/velmora_abi.h\"\n"
    "#define ENTRY(result, name, ordinal, parameters, arguments) VELMORA_ENTRY name ordinal arguments\n"
    "VELMORA_ENTRY_POINTS(ENTRY)\n")
  set(target "")
  if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND target --target=${CMAKE_CXX_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND target --sysroot=${CMAKE_SYSROOT})
  endif()
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${target} -E -P -std=c++20 -I${CMAKE_SOURCE_DIR} ${source}
    OUTPUT_VARIABLE expanded RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot read the runtime's entry points from platform/velmora_abi.h")
  endif()
  string(REGEX MATCHALL "VELMORA_ENTRY [A-Za-z]+ [0-9]+ \\([^)]*\\)" entries "${expanded}")
  if(NOT entries)
    message(FATAL_ERROR "cannot read the runtime's entry points from platform/velmora_abi.h")
  endif()
  set(${variable} "${entries}" PARENT_SCOPE)
endfunction()

# Writes `output`, a module-definition file exporting every entry point but
# those named after WITHOUT.
function(velmora_module_definition output)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "WITHOUT")
  velmora_entry_points(entries)
  string(CONCAT text
    "; Written by the build from platform/velmora_abi.h: the Velmora runtime's\n"
    "; entry points, exported by number only, as the real velmora.dll exports them.\n"
    "LIBRARY velmora.dll\nEXPORTS\n")
  foreach(entry ${entries})
    string(REGEX MATCH "^VELMORA_ENTRY ([A-Za-z]+) ([0-9]+) \\(([^)]*)\\)$" _ "${entry}")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    set(arguments "${CMAKE_MATCH_3}")
    if(name IN_LIST arg_WITHOUT)
      continue()
    endif()
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "[^,]" "" commas "${arguments}")
      string(LENGTH "${commas}" bytes)
      if(NOT arguments STREQUAL "")
        math(EXPR bytes "4 * (${bytes} + 1)")
      endif()
      string(APPEND name "@${bytes}")
    endif()
    string(APPEND text "  ${name} @${ordinal} NONAME\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()

# Writes `output`, a linker version script that exports the entry points by
# name and keeps every other symbol local.
function(velmora_version_script output)
  velmora_entry_points(entries)
  string(CONCAT text
    "# Written by the build from platform/velmora_abi.h: the Velmora runtime's\n"
    "# entry points, the only symbols the library exports.\n{\n  global:\n")
  foreach(entry ${entries})
    string(REGEX MATCH "^VELMORA_ENTRY ([A-Za-z]+) " _ "${entry}")
    string(APPEND text "    ${CMAKE_MATCH_1};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()

# Writes `output`, the entry points for the scripts: one a line, its name and
# its ordinal (tests/linux_floor.sh reads it).
function(velmora_entry_list output)
  velmora_entry_points(entries)
  set(text "")
  foreach(entry ${entries})
    string(REGEX MATCH "^VELMORA_ENTRY ([A-Za-z]+) ([0-9]+) " _ "${entry}")
    string(APPEND text "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
