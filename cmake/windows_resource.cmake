# vexmor.exe's version resource and application manifest, from VEXMOR_VERSION.

# Which of the two Windows builds this is: x64 or x86. It names the zip and
# goes into the version resource, the manifest and the zip's README
# (cmake/packaging.cmake).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VEXMOR_WINDOWS_ARCH x64)
  set(VEXMOR_WINDOWS_BITS 64)
  set(VEXMOR_MANIFEST_ARCH amd64)
  set(VEXMOR_OTHER_WINDOWS_ARCH x86)
  set(VEXMOR_OTHER_WINDOWS_BITS 32)
else()
  set(VEXMOR_WINDOWS_ARCH x86)
  set(VEXMOR_WINDOWS_BITS 32)
  set(VEXMOR_MANIFEST_ARCH x86)
  set(VEXMOR_OTHER_WINDOWS_ARCH x64)
  set(VEXMOR_OTHER_WINDOWS_BITS 64)
endif()

# The version resource and the manifest. Windows wants four numbers: "1.0a" is
# 1.0.1.0, the letter counting from a = 1, so that it comes after a plain 1.0.
enable_language(RC)
if(NOT VEXMOR_VERSION MATCHES "^([0-9]+)\\.([0-9]+)([a-z]?)$")
  message(FATAL_ERROR "VEXMOR_VERSION ${VEXMOR_VERSION} is not <number>.<number>[letter]")
endif()
set(letter 0)
if(CMAKE_MATCH_3)
  string(FIND "abcdefghijklmnopqrstuvwxyz" "${CMAKE_MATCH_3}" letter)
  math(EXPR letter "${letter} + 1")
endif()
set(VEXMOR_VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${letter},0")
set(VEXMOR_VERSION_DOTS "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${letter}.0")
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE VEXMOR_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set(VEXMOR_MANIFEST ${CMAKE_BINARY_DIR}/generated/vexmor.manifest)
configure_file(invocation/vexmor.manifest.in ${VEXMOR_MANIFEST} @ONLY)
configure_file(invocation/vexmor.rc.in ${CMAKE_BINARY_DIR}/generated/vexmor.rc @ONLY)
target_sources(vexmor PRIVATE ${CMAKE_BINARY_DIR}/generated/vexmor.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/generated/vexmor.rc PROPERTIES
  OBJECT_DEPENDS ${VEXMOR_MANIFEST})
