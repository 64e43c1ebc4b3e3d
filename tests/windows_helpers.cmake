# The helpers that only the Windows tests (windows_tests.cmake) start or load
# under wine, next to vexmor.exe and the runtime stand-ins, besides the
# libraries of CMakeLists.txt (`helpers`).

# The test double without one of its entry points.
add_library(velmora_gap SHARED ../runtimes/test_double.cc velmora_gap.def)
target_include_directories(velmora_gap PRIVATE ${CMAKE_SOURCE_DIR})

# Starts a program with a command line given whole.
add_executable(vexmor_command_line command_line_win.cc)

# Tells how other programs may share a file that vexmor holds open.
add_executable(vexmor_share_probe share_probe_win.cc)

set(windows_helpers velmora_gap vexmor_command_line vexmor_share_probe)
foreach(helper ${windows_helpers})
  target_compile_options(${helper} PRIVATE ${VEXMOR_WARNINGS})
endforeach()
set_target_properties(${windows_helpers} PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# The tests name each file as it is, without mingw-w64's lib in front.
set_target_properties(${helpers} ${windows_helpers} PROPERTIES PREFIX "")
