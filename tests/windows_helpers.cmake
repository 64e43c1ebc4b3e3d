# The helpers that only the Windows tests (windows_tests.cmake) start or load
# under wine, next to vexmor.exe and the runtime stand-ins, besides the
# libraries of CMakeLists.txt (`helpers`).

# The test double without three of its entry points, ConsoleCommand (2239),
# LockResponse (182) and FreeResponse (143), which leave gaps among the numbers:
# a library the program must refuse to bind, naming all three.
include(${CMAKE_SOURCE_DIR}/cmake/module_definition.cmake)
velmora_module_definition(${CMAKE_CURRENT_BINARY_DIR}/velmora_gap.def
                          WITHOUT ConsoleCommand LockResponse FreeResponse)
add_library(velmora_gap SHARED ../runtimes/test_double.cc ${CMAKE_CURRENT_BINARY_DIR}/velmora_gap.def)
target_link_libraries(velmora_gap PRIVATE velmora_double_parts)

# A runtime whose calling convention and parameters are written out in its own
# C source and export files, apart from the program's header.
enable_language(C)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(literal_exports literal_runtime_x64.def)
else()
  set(literal_exports literal_runtime_x86.def)
endif()
add_library(vexmor_literal_runtime SHARED literal_runtime.c ${literal_exports})
# The runtime that hands back what a careless one might (CMakeLists.txt), its
# entry points exported by the same numbers and names as the literal runtime's.
add_library(vexmor_handing_back_runtime SHARED handing_back_runtime.c ${literal_exports})

# The test double needing a library of its own, vexmor_helper.dll, which the
# tests put beside it; and a decoy by that name, which refuses to load.
add_library(vexmor_helper SHARED runtime_helper_win.cc)
add_library(vexmor_decoy_helper SHARED runtime_helper_win.cc)
target_compile_definitions(vexmor_decoy_helper PRIVATE VEXMOR_DECOY)
add_library(velmora_helped SHARED ../runtimes/test_double.cc helped_runtime_win.cc
                                  ${VELMORA_EXPORTS})
target_link_libraries(velmora_helped PRIVATE velmora_double_parts vexmor_helper)

# Starts a program with a command line given whole.
add_executable(vexmor_command_line command_line_win.cc)

# Tells how other programs may share a file that vexmor holds open.
add_executable(vexmor_share_probe share_probe_win.cc)

# vexmor's console writer, writing as to a console.
add_executable(vexmor_console_writer console_writer_win.cc)
target_link_libraries(vexmor_console_writer PRIVATE vexmor_core)

set(windows_helpers velmora_gap vexmor_literal_runtime vexmor_handing_back_runtime vexmor_helper
  vexmor_decoy_helper
  velmora_helped vexmor_command_line vexmor_share_probe vexmor_console_writer)

# 32-bit Windows: the literal runtime made with the wrong calling convention,
# __cdecl, for every entry point, for ConsoleCommand alone, and for its call of
# the program's entry routine.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_library(vexmor_cdecl_runtime SHARED literal_runtime.c literal_runtime_cdecl_x86.def)
  target_compile_definitions(vexmor_cdecl_runtime PRIVATE LITERAL_CDECL)
  add_library(vexmor_cdecl_command_runtime SHARED literal_runtime.c
                                                  literal_runtime_command_x86.def)
  target_compile_definitions(vexmor_cdecl_command_runtime PRIVATE LITERAL_CDECL_COMMAND)
  add_library(vexmor_cdecl_entry_runtime SHARED literal_runtime.c literal_runtime_x86.def)
  target_compile_definitions(vexmor_cdecl_entry_runtime PRIVATE LITERAL_CDECL_ENTRY)
  # Optimised, without a frame pointer, in any build: what follows the call of
  # the entry routine then runs on the stack as the callee left it.
  target_compile_options(vexmor_cdecl_entry_runtime PRIVATE -O2 -fomit-frame-pointer)
  list(APPEND windows_helpers vexmor_cdecl_runtime vexmor_cdecl_command_runtime
       vexmor_cdecl_entry_runtime)
endif()
foreach(helper ${windows_helpers})
  target_compile_options(${helper} PRIVATE ${VEXMOR_WARNINGS})
endforeach()
set_target_properties(${windows_helpers} PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# The tests name each file as it is, without mingw-w64's lib in front.
set_target_properties(${helpers} ${windows_helpers} PROPERTIES PREFIX "")
# The decoy goes by the helper's name, in a folder of its own.
set_target_properties(vexmor_decoy_helper PROPERTIES
  OUTPUT_NAME vexmor_helper
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/decoy
  ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/decoy)
