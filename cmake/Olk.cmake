# Build helpers shared by every folder.
#
#   olk_add_library(NAME DEF file.def [VERSION a.b.c.d] SOURCES ... [LINK ...])
#       A deliverable shared library without "lib" prefix, whose exports are
#       exactly the names of its .def list. On ELF targets the list becomes a
#       version script and a module-information section that carries the
#       ordinal table, the version numbers and the build date (read by os).
#   olk_add_program(NAME SOURCES ... [LINK ...])
#   olk_add_gtest(NAME LABELS label... SOURCES ... [LINK ...] [SERIAL] [LINUX_ONLY]
#                 [LINUX_ONLY_TESTS gtest-pattern...])
#       A GoogleTest binary; every test case runs through the isolation
#       launcher (own network namespace, machine-state root, object prefix).
#       In the Windows builds the cases run under Wine, beside camsim's camera
#       service (sim/camera_net.h). LINUX_ONLY leaves the
#       binary out of the Windows builds (it needs a Linux fixture);
#       LINUX_ONLY_TESTS leaves out only the matching cases ("Suite.*").
#       DISPLAY runs the cases with a virtual display of their own
#       (tools/olk-xvfb), under Wine also on a desktop of their own
#       (tools/own_desktop.cpp), for the window layer's tests.
#       LABELS say what its cases need, for ctest -L: unit (fast, in one
#       process, no simulated camera), sim (the camera simulator), net (veth
#       pairs, broadcasts or several adapters), multiprocess (helper or peer
#       processes). The Windows builds add wine to every case.

set(OLK_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
set(OLK_GEN_DIR ${CMAKE_BINARY_DIR}/generated)
set(OLK_LAUNCHER ${CMAKE_SOURCE_DIR}/tools/olk-isolate)

if(WIN32)
  # Version resources of the deliverables.
  enable_language(RC)
  # The runtime DLLs (compiler, threads, zlib and the cross-built libraries of
  # tools/build-win-deps) go beside the programs, as an installation would.
  set(olk_runtime "")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll zlib1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE f OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${f}" AND EXISTS "${f}")
      list(APPEND olk_runtime "${f}")
    endif()
  endforeach()
  if(OLK_WIN_DEPS)
    file(GLOB dep_dlls "${OLK_WIN_DEPS}/bin/*.dll")
    list(APPEND olk_runtime ${dep_dlls})
  endif()
  file(COPY ${olk_runtime} DESTINATION ${OLK_BIN_DIR})
  # Wine prefix of the test runs (tools/wine-ctest starts its server).
  set(OLK_WINEPREFIX ${CMAKE_SOURCE_DIR}/build/wine CACHE PATH "Wine prefix the Windows tests run in")
  # The cameras of the Windows tests run in camsim's camera service, a Linux
  # program beside each case (tools/olk-isolate --camsim): this one, or a
  # native build of it in native/ (sim/CMakeLists.txt).
  set(OLK_NATIVE_CAMSIM "" CACHE FILEPATH "Linux camsim whose camera service runs the Windows tests' cameras")
  if(OLK_NATIVE_CAMSIM)
    set(OLK_TEST_CAMSIM ${OLK_NATIVE_CAMSIM})
  else()
    set(OLK_TEST_CAMSIM ${CMAKE_BINARY_DIR}/native/bin/camsim)
  endif()
  # A test command under Wine, isolated; its case needs a lane of
  # tools/wine-ctest (RESOURCE_GROUPS "wine_lanes:1").
  set(OLK_WINE_RUN env WINEPREFIX=${OLK_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      ${OLK_LAUNCHER} --wine)
endif()

# Sanitizer builds (Linux x86-64, GCC): OLK_SANITIZE=address checks memory
# with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer;
# OLK_SANITIZE=thread checks threads with ThreadSanitizer. Every target is
# instrumented; an undefined-behaviour finding stops the process like the
# others do. tools/run-tests sets the run-time options.
set(OLK_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")
if(OLK_SANITIZE STREQUAL "address")
  set(OLK_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(OLK_SANITIZE STREQUAL "thread")
  set(OLK_SANITIZE_FLAGS -fsanitize=thread)
elseif(OLK_SANITIZE)
  message(FATAL_ERROR "OLK_SANITIZE: address, thread or empty, not ${OLK_SANITIZE}")
endif()
if(OLK_SANITIZE)
  # The instrumentation makes GCC's flow analysis see uninitialised reads in
  # library headers that are not there; the plain builds keep the warning.
  add_compile_options(${OLK_SANITIZE_FLAGS} -fno-omit-frame-pointer -Wno-maybe-uninitialized)
  add_link_options(${OLK_SANITIZE_FLAGS})
endif()

# The fuzz build (clang, OLK_FUZZ=ON): every target instrumented for
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer. Every target is
# built, so that the deliverables compile with clang too, warnings being
# errors as with GCC; the targets of fuzz/ are run (tools/run-fuzz). Its
# shared libraries take the sanitizer run-time from the program that loads
# them.
option(OLK_FUZZ "Build the libFuzzer targets (clang)" OFF)
set(OLK_NO_UNDEFINED -Wl,--no-undefined)
if(OLK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "OLK_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(OLK_NO_UNDEFINED "")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(olk_target_defaults tgt)
  target_compile_options(${tgt} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${OLK_WARNINGS}>
                                        $<$<COMPILE_LANGUAGE:C>:${OLK_WARNINGS}>)
endfunction()

function(olk_add_library name)
  cmake_parse_arguments(A "" "DEF;VERSION" "SOURCES;LINK" ${ARGN})
  if(NOT A_VERSION)
    set(A_VERSION "${PROJECT_VERSION}.0")
  endif()
  get_filename_component(def ${A_DEF} ABSOLUTE)
  set(gen_src ${OLK_GEN_DIR}/${name}_modinfo.cpp)
  set(gen_map ${OLK_GEN_DIR}/${name}.map)
  set(gen_rc ${OLK_GEN_DIR}/${name}_version.rc)
  set(gen_ld ${OLK_GEN_DIR}/${name}.ldopts)
  string(TIMESTAMP build_date "%b %d %Y")
  add_custom_command(
    OUTPUT ${gen_src} ${gen_map} ${gen_rc} ${gen_ld}
    COMMAND ${CMAKE_COMMAND} -DDEF=${def} -DNAME=${name} -DVERSION=${A_VERSION}
            -DBUILD_DATE=${build_date} -DOUT_SRC=${gen_src} -DOUT_MAP=${gen_map}
            -DOUT_RC=${gen_rc} -DOUT_LD=${gen_ld} -P ${CMAKE_SOURCE_DIR}/cmake/gen_exports.cmake
    DEPENDS ${def} ${CMAKE_SOURCE_DIR}/cmake/gen_exports.cmake
    COMMENT "Export list of ${name}")
  set(extra ${gen_src})
  if(WIN32)
    list(APPEND extra ${gen_rc})
  endif()
  add_library(${name} SHARED ${A_SOURCES} ${extra})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  set_property(TARGET ${name} PROPERTY OLK_DEF_FILE ${def})
  olk_target_defaults(${name})
  if(WIN32)
    target_link_options(${name} PRIVATE ${def} -Wl,--enable-stdcall-fixup)
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${def})
  else()
    target_link_options(${name} PRIVATE -Wl,--version-script=${gen_map} ${OLK_NO_UNDEFINED} -Wl,@${gen_ld})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${gen_map})
  endif()
  if(A_LINK)
    target_link_libraries(${name} PRIVATE ${A_LINK})
  endif()
  if(WIN32)
    set(fmt PE)
    set(tool ${CMAKE_OBJDUMP})
  else()
    set(fmt ELF)
    set(tool ${CMAKE_NM})
  endif()
  add_test(NAME exports.${name}
    COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${name}> -DDEF=${def} -DTOOL=${tool}
            -DFORMAT=${fmt} -P ${CMAKE_SOURCE_DIR}/cmake/check_exports.cmake)
  set_tests_properties(exports.${name} PROPERTIES LABELS unit)
endfunction()

function(olk_add_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  olk_target_defaults(${name})
  if(A_LINK)
    target_link_libraries(${name} PRIVATE ${A_LINK})
  endif()
endfunction()

set(OLK_TEST_LABELS unit sim net multiprocess)

function(olk_add_gtest name)
  cmake_parse_arguments(A "SERIAL;LINUX_ONLY;DISPLAY" "TIMEOUT" "SOURCES;LINK;PROPERTIES;LINUX_ONLY_TESTS;LABELS" ${ARGN})
  if(NOT A_LABELS)
    message(FATAL_ERROR "olk_add_gtest(${name}): LABELS missing (${OLK_TEST_LABELS})")
  endif()
  foreach(label ${A_LABELS})
    if(NOT label IN_LIST OLK_TEST_LABELS)
      message(FATAL_ERROR "olk_add_gtest(${name}): label ${label} is none of ${OLK_TEST_LABELS}")
    endif()
  endforeach()
  if(A_LINUX_ONLY AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  olk_target_defaults(${name})
  target_link_libraries(${name} PRIVATE olk_test_main GTest::gtest GTest::gmock ${A_LINK})
  set(discovery "")
  set(display "")
  set(desktop "")
  if(A_DISPLAY)
    set(display ${CMAKE_SOURCE_DIR}/tools/olk-xvfb)
    if(WIN32)
      # Under Wine the program runs on a desktop of its own, opened on its
      # own display (tools/own_desktop.cpp).
      if(NOT TARGET olk_own_desktop)
        add_executable(olk_own_desktop ${CMAKE_SOURCE_DIR}/tools/own_desktop.cpp)
        olk_target_defaults(olk_own_desktop)
        set_target_properties(olk_own_desktop PROPERTIES OUTPUT_NAME own_desktop)
      endif()
      add_dependencies(${name} olk_own_desktop)
      set(desktop ${OLK_BIN_DIR}/own_desktop.exe)
    endif()
  endif()
  if(WIN32)
    # Under Wine, in the lanes of tools/wine-ctest (each a namespace with a
    # wine server of its own); the cases are listed when ctest starts.
    # The display inside the lane, around Wine.
    set(emu ${OLK_WINE_RUN} --camsim ${OLK_TEST_CAMSIM} ${display} ${CMAKE_CROSSCOMPILING_EMULATOR} ${desktop})
    set(discovery DISCOVERY_MODE PRE_TEST)
    if(A_LINUX_ONLY_TESTS)
      string(JOIN ":" excluded ${A_LINUX_ONLY_TESTS})
      list(APPEND discovery TEST_FILTER "-${excluded}")
    endif()
  elseif(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emu ${OLK_LAUNCHER} ${CMAKE_CROSSCOMPILING_EMULATOR} ${display})
  else()
    set(emu ${OLK_LAUNCHER} ${display})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emu}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${A_TIMEOUT} ${A_PROPERTIES})
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(WIN32)
    # One lane of tools/wine-ctest per running case.
    list(APPEND props RESOURCE_GROUPS "wine_lanes:1")
    list(APPEND A_LABELS wine)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 ${discovery}
    PROPERTIES ${props})
  # The labels are set on the discovered cases (${name}_TESTS) once ctest
  # has added them: a list value does not pass through the discovery's
  # PROPERTIES whole.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()
