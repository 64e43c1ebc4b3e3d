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

set(windows_helpers velmora_gap vexmor_literal_runtime vexmor_helper vexmor_decoy_helper
  velmora_helped vexmor_command_line vexmor_share_probe)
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
