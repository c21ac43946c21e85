# btrx_add_test: the one way a test joins the suite.
#
#   btrx_add_test(<name>
#                 SOURCES <file>...            test sources; <name> becomes the test executable
#                 [LIBRARIES <target>...]      linked privately (GTest::gtest_main is added)
#                 [OWN_MAIN]                   the sources have their own main(): link GTest::gtest
#                 [INCLUDES <dir>...]          extra include folders
#                 [DEFINITIONS <NAME=value>...] compile definitions (generator expressions work)
#                 [DEPENDS <target>...]        built before the test: the programs it starts, sets
#                 [GUI]                        needs the X server in DISPLAY (see below)
#                 [SLOW]                       takes many seconds by design (long runs, stress)
#                 [TIMEOUT <seconds>]          per test case; default 30, GUI 60, SLOW 180
#                 [LABELS <label>...]          further ctest labels
#                 [RUN_AS <ctest name>]        one ctest test of that name running the whole
#                                              executable, instead of one per GoogleTest case
#                 [COMMAND <command>...]       no executable: run this command as the test <name>
#                 [SKIP_RETURN_CODE <code>]    the exit status that reports "skipped"
#                 [NO_PRETTY_VALUES]           GoogleTest parameters named by index, not value
#                 [SYSTEMS <system>...])       the builds that run it: Linux, Windows or both;
#                                              default Linux
#
# Every GoogleTest case becomes a ctest test of its own (discovered when the test runs, so a
# build does not run the executables). Test executables go to <build>/test-bin, never beside the
# program.
#
# GUI: the test opens real windows on the X server named by DISPLAY (with a window manager; give
# yourself one with `source scripts/test-display.sh && test_display_up`). It gets the label `gui` and
# the resource lock `x_display`, so ctest runs such tests one at a time (they share the screen,
# the mouse and the keyboard focus) while the others run beside them.
# SLOW: the label `slow`. `ctest -LE "gui|slow"` is the quick loop: no X server, seconds.
#
# Timeouts grow with sanitizers (BTRX_SANITIZE): everything runs several times slower there.
#
# SYSTEMS: a test is registered only in the builds whose system (CMAKE_SYSTEM_NAME) it names, and
# left out of the others without a word, so a portable test and a test of one system's file sit
# side by side in their area's CMakeLists.txt. The Windows build is cross-compiled: its tests run
# under the toolchain's emulator (CMAKE_CROSSCOMPILING_EMULATOR, wine), each executable as one
# ctest test named Windows.<name> (or RUN_AS), since every start of a Windows executable costs a
# start of wine. A COMMAND runs as given.
#
# Example:
#   btrx_add_test(pads_tests SOURCES pads_test.cpp LIBRARIES pads virtual_controllers)
#   btrx_add_test(window_tests SOURCES window_test.cpp LIBRARIES test_desktop
#                 DEPENDS btrx-drums GUI)
#   btrx_add_test(gui_tests SOURCES event_queue_test.cpp LIBRARIES platform_gui
#                 SYSTEMS Linux Windows)
#   btrx_add_test(sound_file_win32_tests SOURCES sound_file_win32_test.cpp LIBRARIES platform_audio
#                 SYSTEMS Windows)
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
  # GoogleTest from Debian's source package, built with the cross compiler.
  set(BTRX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BTRX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(BTRX_SANITIZE MATCHES "thread")
  set(BTRX_TEST_TIMEOUT_SCALE 6 CACHE STRING "Multiplier of the tests' timeouts")
elseif(BTRX_SANITIZE)
  set(BTRX_TEST_TIMEOUT_SCALE 4 CACHE STRING "Multiplier of the tests' timeouts")
else()
  set(BTRX_TEST_TIMEOUT_SCALE 1 CACHE STRING "Multiplier of the tests' timeouts")
endif()

function(btrx_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI;SLOW;OWN_MAIN;NO_PRETTY_VALUES"
                        "TIMEOUT;RUN_AS;SKIP_RETURN_CODE"
                        "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS;DEPENDS;LABELS;COMMAND;SYSTEMS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "btrx_add_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SYSTEMS)
    set(arg_SYSTEMS Linux)
  endif()
  foreach(system IN LISTS arg_SYSTEMS)
    if(NOT system MATCHES "^(Linux|Windows)$")
      message(FATAL_ERROR "btrx_add_test(${name}): SYSTEMS takes Linux and Windows, not ${system}")
    endif()
  endforeach()
  if(NOT CMAKE_SYSTEM_NAME IN_LIST arg_SYSTEMS)
    return()
  endif()
  if(NOT arg_SOURCES AND NOT arg_COMMAND)
    message(FATAL_ERROR "btrx_add_test(${name}): give SOURCES or COMMAND")
  endif()

  set(labels ${arg_LABELS})
  set(timeout 30)
  if(arg_GUI)
    list(APPEND labels gui)
    set(timeout 60)
  endif()
  if(arg_SLOW)
    list(APPEND labels slow)
    set(timeout 180)
  endif()
  if(arg_TIMEOUT)
    set(timeout ${arg_TIMEOUT})
  endif()
  math(EXPR timeout "${timeout} * ${BTRX_TEST_TIMEOUT_SCALE}")

  set(properties TIMEOUT ${timeout})
  if(arg_GUI)
    list(APPEND properties RESOURCE_LOCK x_display)
  endif()
  if(DEFINED arg_SKIP_RETURN_CODE)
    list(APPEND properties SKIP_RETURN_CODE ${arg_SKIP_RETURN_CODE})
  endif()
  if(CMAKE_SYSTEM_NAME STREQUAL Windows)
    # Wine maps Windows file names to Unix ones through the locale's character set: without a
    # UTF-8 locale (a bare container has none set) a name such as "Bätterie" cannot be made.
    list(APPEND properties ENVIRONMENT LC_ALL=C.UTF-8)
  endif()

  if(arg_SOURCES)
    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-bin)
    if(arg_OWN_MAIN)
      target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest)
    else()
      target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
    endif()
    if(arg_INCLUDES)
      target_include_directories(${name} PRIVATE ${arg_INCLUDES})
    endif()
    if(arg_DEFINITIONS)
      target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    endif()
    btrx_warnings(${name})
  endif()
  foreach(dependency IN LISTS arg_DEPENDS)
    # Optional parts of the build (the virtual kit) may be missing.
    if(TARGET ${dependency} AND TARGET ${name})
      add_dependencies(${name} ${dependency})
    endif()
  endforeach()

  if(arg_COMMAND)
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set_tests_properties(${name} PROPERTIES ${properties} LABELS "${labels}")
  elseif(arg_RUN_AS OR CMAKE_CROSSCOMPILING_EMULATOR)
    # add_test puts the emulator in front of an executable of the build.
    if(NOT arg_RUN_AS)
      set(arg_RUN_AS ${CMAKE_SYSTEM_NAME}.${name})
    endif()
    add_test(NAME ${arg_RUN_AS} COMMAND ${name})
    set_tests_properties(${arg_RUN_AS} PROPERTIES ${properties} LABELS "${labels}")
  else()
    set(pretty)
    if(arg_NO_PRETTY_VALUES)
      set(pretty NO_PRETTY_VALUES)
    endif()
    # Listing the cases starts the executable: seconds on a loaded machine.
    math(EXPR discovery "30 * ${BTRX_TEST_TIMEOUT_SCALE}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery} ${pretty}
                         PROPERTIES ${properties})
    # The discovered tests' properties cannot carry a list, so the labels are set by a script of
    # their own, read by ctest after the discovered tests (whose names are in <name>_TESTS).
    if(labels)
      set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
      file(WRITE ${script} "if(${name}_TESTS)\n"
                           "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
                           "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    endif()
  endif()
endfunction()
