# The Windows builds under test: the windows preset (x64) and the windows-x86
# preset (32-bit), each giving vexmor.exe and the runtime stand-ins cross-compiled
# with mingw-w64, are built into windows/ and windows-x86/ of this build, with the
# helpers of windows_helpers.cmake, and a test runner of the whole-run tests for
# each starts them under wine: the x86 ones under 32-bit wine.
#
# VEXMOR_WINDOWS_TESTS (CMakeLists.txt): AUTO runs them when mingw-w64 and wine
# (for x86, 32-bit wine too) are there and reports them as skipped otherwise; ON
# requires them all; OFF skips them.
#
# In steps: the tools, and what is missing; the tests reported as skipped when
# they cannot run; the two cross builds; the wine prefix; the test runners.

# 1. The tools: mingw-w64 for both architectures, wine, and 32-bit wine.
find_program(VEXMOR_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(VEXMOR_MINGW32_CXX i686-w64-mingw32-g++)
find_program(VEXMOR_WINE wine)
# 32-bit wine is there when its Windows side is: Debian's wine32 puts it in the
# multiarch folder, WineHQ's packages beside wine's own lib folder.
if(VEXMOR_WINE)
  get_filename_component(wine_dir ${VEXMOR_WINE} DIRECTORY)
  find_file(VEXMOR_WINE32_KERNEL32 kernel32.dll
            PATHS /usr/lib/i386-linux-gnu/wine ${wine_dir}/../lib/wine ${wine_dir}/../lib32/wine
                  /usr/lib/wine /usr/lib32/wine
            PATH_SUFFIXES i386-windows NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  # The 64-bit programs go to the 64-bit loader itself where there is one: with
  # 32-bit wine installed, Debian's wine starts every program through the 32-bit
  # loader, which a machine that runs no 32-bit programs cannot start.
  find_program(VEXMOR_WINE64 wine64 HINTS ${wine_dir} /usr/lib/wine)
  if(VEXMOR_WINE64)
    set(wine64 ${VEXMOR_WINE64})
  else()
    set(wine64 ${VEXMOR_WINE})
  endif()
endif()
# Both builds are made when either is tested: each one's tests load the other's
# library too.
set(missing "")
if(NOT VEXMOR_MINGW_CXX OR NOT VEXMOR_MINGW32_CXX)
  list(APPEND missing mingw-w64)
endif()
if(NOT VEXMOR_WINE)
  list(APPEND missing wine)
endif()
set(missing_x86 ${missing})
if(NOT VEXMOR_WINE32_KERNEL32)
  list(APPEND missing_x86 wine32)
endif()
if(VEXMOR_WINDOWS_TESTS STREQUAL "ON" AND missing_x86)
  message(FATAL_ERROR "The Windows tests need ${missing_x86} (Debian: apt-get install "
                      "${missing_x86}; wine32 after dpkg --add-architecture i386)")
endif()
# 32-bit wine 8 runs a 32-bit program in a 32-bit Linux process, which a kernel
# without its 32-bit emulation (Linux: ia32_emulation) refuses to start. There
# only the x86 tests that read the built files run; the others are reported as
# skipped, also in CI, which cannot change the machine's kernel.
set(x86_cannot_run "")
if(NOT missing_x86)
  execute_process(COMMAND ${VEXMOR_WINE} --version RESULT_VARIABLE wine32_result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT wine32_result EQUAL 0)
    set(x86_cannot_run "this machine does not run 32-bit Linux programs, as 32-bit wine needs")
    message(WARNING "The x86 tests that run programs under wine are skipped: ${x86_cannot_run} "
                    "('${VEXMOR_WINE} --version' fails; Linux: boot with ia32_emulation=on)")
  endif()
endif()

# 2. The tests that cannot run, reported as skipped, saying why.
function(vexmor_windows_skipped name missing)
  if(missing)
    set(why "they need ${missing}")
  else()
    set(why "VEXMOR_WINDOWS_TESTS is OFF")
  endif()
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "${name} tests skipped: ${why}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "tests skipped")
endfunction()

if(VEXMOR_WINDOWS_TESTS STREQUAL "OFF" OR missing)
  vexmor_windows_skipped(Windows "${missing}")
  vexmor_windows_skipped(Windows-x86 "${missing_x86}")
  return()
endif()

# 3. The two cross builds, of the windows and windows-x86 presets.
include(ExternalProject)
# Cross-builds the Windows preset `preset` into `dir`.
function(vexmor_windows_build target preset dir)
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} --preset ${preset} -S <SOURCE_DIR> -B <BINARY_DIR>
                      -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                      -DVEXMOR_WERROR=${VEXMOR_WERROR}
                      -DVEXMOR_BUILD_TESTS=ON
    INSTALL_COMMAND ""
    # The sources are this build's own: let the Windows build decide what is stale.
    BUILD_ALWAYS ON)
endfunction()
set(windows_dir ${CMAKE_BINARY_DIR}/windows)
set(windows_x86_dir ${CMAKE_BINARY_DIR}/windows-x86)
vexmor_windows_build(vexmor_windows windows ${windows_dir})
vexmor_windows_build(vexmor_windows_x86 windows-x86 ${windows_x86_dir})

# 4. One wine prefix for the whole test run, made before the first test needs it,
# its wine server kept until the last is done (wine_prefix.sh). It runs the
# 64-bit and the 32-bit programs alike.
set(wine_prefix ${CMAKE_CURRENT_BINARY_DIR}/wine)
if(NOT missing_x86 AND NOT x86_cannot_run)
  set(runs_32_bit ON)
else()
  set(runs_32_bit OFF)
endif()
find_program(VEXMOR_WINESERVER NAMES wineserver wineserver64
             HINTS ${wine_dir} /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine)
set(wine_env WINEPREFIX=${wine_prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
add_test(NAME Windows.prefix
         COMMAND ${CMAKE_COMMAND} -E env ${wine_env}
                 sh ${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.sh ${VEXMOR_WINESERVER} ${wine64}
                    ${runs_32_bit})
set_tests_properties(Windows.prefix PROPERTIES FIXTURES_SETUP wine_prefix)
add_test(NAME Windows.prefix.stop
         COMMAND ${CMAKE_COMMAND} -E env ${wine_env} ${VEXMOR_WINESERVER} -k)
set_tests_properties(Windows.prefix.stop PROPERTIES FIXTURES_CLEANUP wine_prefix)

# 5. The test runner of the tests against the Windows build in `dir`, whose programs
# are `bits` bit, started with `wine`; `other_dir` holds the build of the other
# architecture. Its tests are named `prefix`.<suite>.<test>. With `image_only`
# it holds only the tests that read the built files.
function(vexmor_windows_tests target prefix bits wine dir other_dir image_only)
  set(sources child_process.cc pe_image.cc waiting.cc windows_image_test.cc)
  if(NOT image_only)
    list(APPEND sources call_log.cc exit_cases.cc golden.cc golden_test.cc
         misbehaving_runtime_test.cc shutdown_test.cc runtime_lookup_test.cc
         simulated_server_test.cc transcript_test.cc windows_test.cc started_state_test.cc
         trace_test.cc handed_back_test.cc)
    list(APPEND sources shared_process_test.cc)
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PRIVATE GTest::gtest_main)
  target_compile_options(${target} PRIVATE ${VEXMOR_WARNINGS})
  target_compile_definitions(${target} PRIVATE
    VEXMOR_WINE="${wine}"
    VEXMOR_WINE_PREFIX="${wine_prefix}"
    VEXMOR_WINDOWS_BITS=${bits}
    VEXMOR_PROGRAM="${dir}/vexmor.exe"
    VEXMOR_SIMULATED_LIBRARY="${dir}/velmora.dll"
    VEXMOR_DOUBLE_PROGRAM="${dir}/double/vexmor.exe"
    VEXMOR_DOUBLE_LIBRARY="${dir}/double/velmora.dll"
    VEXMOR_OTHER_DOUBLE_LIBRARY="${other_dir}/double/velmora.dll"
    VEXMOR_FOREIGN_LIBRARY="${dir}/tests/vexmor_foreign_library.dll"
    VEXMOR_GAP_LIBRARY="${dir}/tests/velmora_gap.dll"
    VEXMOR_PLANTED_LIBRARY="${dir}/tests/vexmor_planted_library.dll"
    VEXMOR_NEEDY_LIBRARY="${dir}/tests/vexmor_needy_library.dll"
    VEXMOR_FAULTING_LIBRARY="${dir}/tests/vexmor_faulting_library.dll"
    VEXMOR_LITERAL_RUNTIME="${dir}/tests/vexmor_literal_runtime.dll"
    VEXMOR_CDECL_RUNTIME="${dir}/tests/vexmor_cdecl_runtime.dll"
    VEXMOR_CDECL_COMMAND_RUNTIME="${dir}/tests/vexmor_cdecl_command_runtime.dll"
    VEXMOR_CDECL_ENTRY_RUNTIME="${dir}/tests/vexmor_cdecl_entry_runtime.dll"
    VEXMOR_HANDING_BACK_RUNTIME="${dir}/tests/vexmor_handing_back_runtime.dll"
    VEXMOR_HELPED_LIBRARY="${dir}/tests/velmora_helped.dll"
    VEXMOR_HELPER_LIBRARY="${dir}/tests/vexmor_helper.dll"
    VEXMOR_DECOY_HELPER="${dir}/tests/decoy/vexmor_helper.dll"
    VEXMOR_COMMAND_LINE_PROGRAM="${dir}/tests/vexmor_command_line.exe"
    VEXMOR_SHARE_PROBE="${dir}/tests/vexmor_share_probe.exe"
    VEXMOR_CONSOLE_WRITER="${dir}/tests/vexmor_console_writer.exe")
  add_dependencies(${target} vexmor_windows vexmor_windows_x86)
  gtest_discover_tests(${target} TEST_PREFIX ${prefix}. DISCOVERY_TIMEOUT 30
                       PROPERTIES FIXTURES_REQUIRED wine_prefix)
endfunction()

vexmor_windows_tests(vexmor_windows_tests Windows 64 ${wine64} ${windows_dir} ${windows_x86_dir}
                     OFF)
if(missing_x86)
  vexmor_windows_skipped(Windows-x86 "${missing_x86}")
else()
  if(x86_cannot_run)
    add_test(NAME Windows-x86.wine
             COMMAND ${CMAKE_COMMAND} -E echo "Windows-x86 tests under wine skipped: ${x86_cannot_run}")
    set_tests_properties(Windows-x86.wine PROPERTIES SKIP_REGULAR_EXPRESSION "tests under wine skipped")
    set(image_only ON)
  else()
    set(image_only OFF)
  endif()
  vexmor_windows_tests(vexmor_windows_x86_tests Windows-x86 32 ${VEXMOR_WINE} ${windows_x86_dir}
                       ${windows_dir} ${image_only})
endif()
