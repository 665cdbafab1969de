# Source and test conventions (see docs/CONVENTIONS.md):
#   src/**/X.cpp            portable: no Windows header; built by every build kind
#   src/**/X_win.cpp        Win32 side; Windows builds only
#   src/**/X_posix.cpp      POSIX side of a foundation function; native builds only
#   src/**/X_main_win.cpp   a program's entry (Windows)
#   src/shield_server/**    the second program, KorvantaShield
#   tests/<dir>/**/X_test.cpp       portable gtest cases (native and Wine)
#   tests/<dir>/**/X_win_test.cpp   gtest cases for Windows only (run under Wine)
#   tests/<dir>/**/X_test.py|.sh    host-side checks in the native build
#   tests/<dir>/**/X_win_test.py|.sh host-side checks that drive the Windows build
#   tests/<dir>/**/fixtures/X.sh    makes build/<kind>/fixtures/<dir> before that dir's tests
#   tools/src/X.cpp         a host tool X (always native, linked with the portable modules)
#   fuzz/X_fuzz.cpp         a fuzz target (native)
#   bench/X_bench.cpp       a Google Benchmark program (native release build)
#   bench/X_bench_win.cpp   a Windows benchmark program (Windows builds; run by a bench/ script)

function(korvanta_classify out_portable out_win out_posix out_main)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
  set(portable)
  set(win)
  set(posix)
  set(mains)
  foreach(f IN LISTS all)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${f})
    if(rel MATCHES "^shield_server/")
      continue()
    elseif(rel MATCHES "_main_win\\.cpp$")
      list(APPEND mains ${f})
    elseif(rel MATCHES "_win\\.cpp$")
      list(APPEND win ${f})
    elseif(rel MATCHES "_posix\\.cpp$")
      list(APPEND posix ${f})
    else()
      list(APPEND portable ${f})
    endif()
  endforeach()
  set(${out_portable} ${portable} PARENT_SCOPE)
  set(${out_win} ${win} PARENT_SCOPE)
  set(${out_posix} ${posix} PARENT_SCOPE)
  set(${out_main} ${mains} PARENT_SCOPE)
endfunction()

macro(korvanta_collect_sources)
  korvanta_classify(_portable _win _posix _mains)
  if(KORVANTA_WINDOWS)
    set(KORVANTA_LIB_SOURCES ${_portable} ${_win})
  else()
    set(KORVANTA_LIB_SOURCES ${_portable} ${_posix})
  endif()
  set(KORVANTA_MAIN_SOURCES ${_mains})
endmacro()

# Host tools: built natively. In a Windows build they come from a nested native
# build in <build>/host so data files can be made during the cross build.
function(korvanta_add_host_tools)
  file(GLOB tool_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/src/*.cpp)
  if(KORVANTA_NATIVE)
    set(targets)
    foreach(f IN LISTS tool_sources)
      get_filename_component(name ${f} NAME_WE)
      add_executable(${name} ${f})
      target_link_libraries(${name} PRIVATE korvanta_core)
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/hostbin)
      list(APPEND targets ${name})
    endforeach()
    add_custom_target(host_tools DEPENDS ${targets})
    set(KORVANTA_HOST_BIN ${CMAKE_BINARY_DIR}/hostbin CACHE INTERNAL "")
  elseif(KORVANTA_HOST_TOOLS_FROM)
    # Another Windows build's host tools (tools/test: the x86 build uses the
    # x64 build's, made from the same checkout a moment before).
    add_custom_target(host_tools)
    set(KORVANTA_HOST_BIN ${KORVANTA_HOST_TOOLS_FROM} CACHE INTERNAL "")
  else()
    include(ExternalProject)
    ExternalProject_Add(host_tools
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/host
      CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_HOST_TOOLS_ONLY=ON
                 -DKORVANTA_SANITIZE=OFF -DKORVANTA_RUN_TESTS=OFF
                 -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target host_tools
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
    set(KORVANTA_HOST_BIN ${CMAKE_BINARY_DIR}/host/hostbin CACHE INTERNAL "")
  endif()
endfunction()

# The server's type library: widl compiles src/shield_server/korvanta_shield.idl
# (converted to code page 936 first, the encoding of its help string) against
# a stdole2 library of our own; the resource script embeds the result.
function(korvanta_shield_type_library target rc)
  set(idl_dir ${CMAKE_SOURCE_DIR}/src/shield_server)
  set(out ${CMAKE_BINARY_DIR}/shield)
  if(TARGET kvtlbflags)
    set(flagger kvtlbflags)
  else()
    set(flagger host_tools)
  endif()
  find_program(KORVANTA_WIDL NAMES ${KORVANTA_TRIPLE}-widl widl REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(kind --win64)
  else()
    set(kind --win32)
  endif()
  add_custom_command(OUTPUT ${out}/korvanta_shield.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${KORVANTA_WIDL} ${kind} -t -o ${out}/stdole2.tlb ${idl_dir}/stdole_import.idl
    COMMAND iconv -f UTF-8 -t CP936 -o ${out}/korvanta_shield.idl ${idl_dir}/korvanta_shield.idl
    COMMAND ${KORVANTA_WIDL} ${kind} -L ${out} -t -o ${out}/korvanta_shield.tlb ${out}/korvanta_shield.idl
    # The event dispinterfaces __AsyncClass and __cSystemMonitor are
    # non-extensible (0x80), which widl does not accept on a dispinterface.
    COMMAND ${KORVANTA_HOST_BIN}/kvtlbflags ${out}/korvanta_shield.tlb
            {B46AC829-20E2-422F-91F7-61DAB0008D29}=0x80 {84E792FD-9E8F-4A35-BF17-7C921962D6FF}=0x80
    DEPENDS ${idl_dir}/korvanta_shield.idl ${idl_dir}/stdole_import.idl ${flagger}
    COMMENT "Type library of ${target}"
    VERBATIM)
  add_custom_target(${target}_tlb DEPENDS ${out}/korvanta_shield.tlb)
  add_dependencies(${target} ${target}_tlb)
  if(rc)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${out}/korvanta_shield.tlb)
    target_include_directories(${target} PRIVATE ${out})
  endif()
endfunction()

# Nearly every translation unit reads the same system and library headers
# first; a target reads them once. Extra headers (the test framework) follow.
function(korvanta_precompile target)
  set(headers)
  if(KORVANTA_WINDOWS)
    set(headers <windows.h>)
  endif()
  list(APPEND headers <string> <string_view> <vector> <cstdint> <algorithm> <memory>
       <functional> <optional> <map> ${ARGN})
  set(pch)
  foreach(h IN LISTS headers)
    list(APPEND pch "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${pch})
endfunction()

# A program whose files see the same headers with the same flags as the
# library uses the library's precompiled header instead of making its own.
function(korvanta_precompile_like_core target)
  target_precompile_headers(${target} REUSE_FROM korvanta_core)
endfunction()

# The library's files that keep names many others keep too (a window's
# kClass, its kFormWidth, a reader's Load32) are compiled alone.
set(KORVANTA_UNITY_ALONE
  src/controls/listview/list_customize_names_win.cpp src/detection/known_clean.cpp
  src/detection/threat_db_lookup.cpp src/foundation/program_folders_win.cpp
  src/inspection/process_win.cpp src/netmon/capture_socket_win.cpp
  src/readers/cfb/compound_file.cpp src/readers/rar/rar5_unpack.cpp src/readers/zip/zip_reader.cpp
  src/update/update_server_check_win.cpp src/windows/about/frm_about_win.cpp
  src/windows/about/support_page_win.cpp src/windows/analysis/frm_provocative_heuristic_win.cpp
  src/windows/analysis/hex_view_win.cpp src/windows/exclude_files/exclude_files_page_win.cpp
  src/windows/export/export_dialog_win.cpp src/windows/export/search_dialog_win.cpp
  src/windows/general_options/general_options_page_win.cpp
  src/windows/history/history_page_win.cpp src/windows/main/frm_donate_win.cpp
  src/windows/options/options_page_win.cpp src/windows/options/scan_level_slider_win.cpp
  src/windows/options/shield_settings_page_win.cpp
  src/windows/options/threat_action_chooser_win.cpp
  src/windows/pause_monitor/frm_confirm_pause_monitor_win.cpp
  src/windows/pending_threats/pending_threats_win.cpp
  src/windows/provocative_defence/frm_provocative_defence_win.cpp
  src/windows/quarantine/quarantine_item_win.cpp src/windows/quarantine/quarantine_page_win.cpp
  src/windows/report_threat/report_threat_page_win.cpp
  src/windows/scan_result/defend_actions_win.cpp
  src/windows/scan_result/scan_report_window_win.cpp
  src/windows/scan_settings/scan_settings_page_win.cpp
  src/windows/scan_settings/scan_strategy_page_win.cpp
  src/windows/schedules/schedules_page_win.cpp src/windows/setup_wizard/setup_wizard_win.cpp
  src/windows/shield_page/shield_page_win.cpp src/windows/shield_results/shield_results_win.cpp
  src/windows/shortcuts/shortcuts_page_win.cpp
  src/windows/system_change_alert/frm_system_change_alert_win.cpp
  src/windows/system_changes/frm_system_changes_win.cpp
  src/windows/target_picker/target_picker_win.cpp src/windows/threat_item/threat_item_win.cpp
  src/windows/update/update_window_win.cpp src/windows/update_servers/update_options_win.cpp
  src/windows/update_servers/update_servers_page_win.cpp
  src/windows/user_threats/user_threats_page_win.cpp)

# Batches for a program made of many similar files (the library, the test
# programs, the controls demo's pages): each generated file includes up to size of them, so
# the window layer's headers are read once a batch, not once a file. A batch
# includes its files by a path relative to itself; the build folder sits in
# the checkout, so the text is the same in every checkout and ccache's hits
# are shared. With KORVANTA_UNITY off each file is compiled alone (checks that
# a file includes what it uses).
function(korvanta_unity out target size)
  set(files ${ARGN})
  if(NOT KORVANTA_UNITY)
    set(${out} ${files} PARENT_SCOPE)
    return()
  endif()
  list(SORT files)
  set(dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(batches)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    if(rel IN_LIST KORVANTA_UNITY_ALONE)
      list(REMOVE_ITEM files ${f})
      list(APPEND batches ${f})
    endif()
  endforeach()
  set(text)
  set(count 0)
  set(index 0)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${dir} ${f})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}")
      list(APPEND batches ${dir}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(text)
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/batch_${index}.cpp CONTENT "${text}")
    list(APPEND batches ${dir}/batch_${index}.cpp)
  endif()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

function(korvanta_add_programs)
  set(KORVANTA_BIN ${CMAKE_BINARY_DIR}/bin)
  set(rc)
  if(EXISTS ${CMAKE_SOURCE_DIR}/resources/korvanta.rc)
    set(rc ${CMAKE_SOURCE_DIR}/resources/korvanta.rc)
  endif()
  foreach(f IN LISTS KORVANTA_MAIN_SOURCES)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "_main_win$" "" stem ${stem})
    if(stem STREQUAL "korvanta")
      set(name Korvanta)
      add_executable(${name} WIN32 ${f} ${rc})
      # The resource script names files beside it (the manifest).
      target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
    else()
      set(name ${stem})
      add_executable(${name} ${f})
    endif()
    target_link_libraries(${name} PRIVATE korvanta_core)
    target_link_options(${name} PRIVATE -municode)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVANTA_BIN})
    korvanta_precompile_like_core(${name})
  endforeach()
  file(GLOB_RECURSE shield CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shield_server/*.cpp)
  if(shield)
    set(src)
    set(shield_rc)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/korvanta_shield.rc)
      set(shield_rc ${CMAKE_SOURCE_DIR}/resources/korvanta_shield.rc)
    endif()
    # The server links the foundation only, never the main program's code:
    # a library of its own made of src/foundation, with the system libraries
    # and link options the main library gives every program.
    set(floor)
    foreach(f IN LISTS KORVANTA_LIB_SOURCES)
      if(f MATCHES "/src/foundation/")
        list(APPEND floor ${f})
      endif()
    endforeach()
    korvanta_unity(floor_sources korvanta_floor 8 ${floor})
    add_library(korvanta_floor STATIC ${floor_sources})
    korvanta_precompile(korvanta_floor)
    target_include_directories(korvanta_floor PUBLIC ${CMAKE_SOURCE_DIR}/src)
    get_target_property(system_libraries korvanta_core INTERFACE_LINK_LIBRARIES)
    get_target_property(link_options korvanta_core INTERFACE_LINK_OPTIONS)
    target_link_libraries(korvanta_floor PUBLIC ${system_libraries})
    target_link_options(korvanta_floor INTERFACE ${link_options})
    add_executable(KorvantaShield WIN32 ${shield} ${shield_rc})
    target_include_directories(KorvantaShield PRIVATE ${CMAKE_SOURCE_DIR}/src)
    korvanta_shield_type_library(KorvantaShield ${shield_rc})
    target_link_libraries(KorvantaShield PRIVATE korvanta_floor)
    target_link_options(KorvantaShield PRIVATE -municode)
    target_precompile_headers(KorvantaShield REUSE_FROM korvanta_floor)
    set_target_properties(KorvantaShield PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVANTA_BIN})
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/data/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}/data)
  endif()
endfunction()

# Built-in data items of a program: each line of the list file is
# "<resource name> <UTF-8 text source, relative to the source root>" ('#' starts
# a comment). kvpack packs each source during the build; Windows programs get
# them as "CUSTOM" resources through a generated resource script, the native
# build as generated sources that fill its resource store.
function(korvanta_embed_items target list_file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines REGEX "^[ \t]*[^# \t]")
  set(out_dir ${CMAKE_BINARY_DIR}/items/${target})
  file(MAKE_DIRECTORY ${out_dir})
  if(TARGET kvpack)
    set(packer kvpack)  # built in this build: rebuilt items follow a changed packer
  else()
    set(packer host_tools)
  endif()
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+)[ \t]+([^ \t]+)" ok "${line}")
    if(NOT ok)
      message(FATAL_ERROR "${list_file}: not \"<name> <source>\": ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(source ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_2})
    if(KORVANTA_WINDOWS)
      set(item ${out_dir}/${name}.kvi)
      set(cpp_args)
      # One script per item: the resource compiler joins a file name with the
      # quoted name on the next line into one string.
      set(rc ${out_dir}/${name}.rc)
      file(CONFIGURE OUTPUT ${rc} CONTENT "\"${name}\" CUSTOM \"${item}\"\n")
      set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${item})
      target_sources(${target} PRIVATE ${rc})
    else()
      set(item ${out_dir}/${name}.cpp)
      set(cpp_args --cpp ${name})
      target_sources(${target} PRIVATE ${item})
    endif()
    add_custom_command(OUTPUT ${item}
      COMMAND ${KORVANTA_HOST_BIN}/kvpack --text ${cpp_args} ${source} ${item}
      DEPENDS ${source} ${packer}
      COMMENT "Packing data item ${name}")
  endforeach()
endfunction()

function(korvanta_test_env out)
  set(${out}
    "KORVANTA_SOURCE=${CMAKE_SOURCE_DIR}"
    "KORVANTA_BUILD=${CMAKE_BINARY_DIR}"
    "KORVANTA_FIXTURES=${CMAKE_BINARY_DIR}/fixtures"
    "KORVANTA_HOST_BIN=${KORVANTA_HOST_BIN}"
    "KORVANTA_WINE_RUN=${CMAKE_SOURCE_DIR}/tools/wine-run"
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    # OCR in the tests: tesseract's worker threads spin against a busy
    # machine (one page took over 120 s at load 30 instead of 2 s alone).
    "OMP_THREAD_LIMIT=1"
    PARENT_SCOPE)
endfunction()

# Which Wine tests take turns, and on what. The shared prefix's display is one:
# real input (SendInput, xdotool) goes to whatever window is in front and a
# screenshot shows whatever covers the page, so a test of the programs that use
# it that way (controls, windows) takes every one of the run's turns
# (RESOURCE_GROUPS, cmake/test_resources.json) and nothing else of the shared
# prefix that may show a window or take the input runs beside it. The 120-DPI prefix (tools/wine-dpi120) has a server,
# a display and a program folder of its own: a script's 120-DPI half (run with
# KORVANTA_DPI=120, named NAME.120dpi) takes no turn and runs beside, one at a
# time on that display (RESOURCE_LOCK display120).
#   half: "" (no DPI halves), 96 (the shared prefix's half) or 120
#   dpi120: the test also uses the 120-DPI prefix (a script not split in two)
# The second 96-DPI prefix (tools/wine-side-prefix, "second") has a server, a
# display and a program folder of its own too: about half of the shared
# display's tests run there, one at a time (RESOURCE_LOCK display_second),
# beside the shared display's, and take no turn. The tests that start the real
# program, whose protection watches every fixed drive, run in the side
# prefixes only, where Z: (the host's root) is a network drive: watched from
# the shared prefix, it showed the protection other tests' samples and a test
# program that holds the EICAR text, and it quarantined them.
set(KORVANTA_SECOND_DISPLAY windows.main_window_win_test windows.main_shutdown_win_test
  windows.shard2 controls controls.controls_demo_win_test controls.taskpane_demo_win_test
  controls.listview_menus_win_test windows.shield_results_win_test windows.scan_result_win_test windows.network_monitor_page_win_test
  windows.page_check_win_test windows.list_pages_ocr_win_test windows.shield_page_ocr_win_test
  windows.system_scan_win_test windows.setup_wizard_win_test)

function(korvanta_test_turns test dir half dpi120)
  if(NOT KORVANTA_WINDOWS)
    return()
  endif()
  if(test IN_LIST KORVANTA_SECOND_DISPLAY)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-second)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK display_second)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_second)
    if(dpi120)
      set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK display120)
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine120)
    endif()
    return()
  endif()
  if(half STREQUAL "120")
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK display120)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine120)
    return()
  endif()
  if(dpi120)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK display120)
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine120)
  endif()
  # Test programs share one folder, which is their program folder: the ones
  # that drop database or program files there or move them out take turns.
  if(dir MATCHES "^(detection|scanner|startup|update)$")
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK program_folder)
  endif()
  # The main program registers the protection server at every start: tests
  # that register it in the shared prefix take turns. The protection and server
  # test programs (and protection_win_test) run in prefixes of their own, each
  # under its own name, so they run beside each other and those tests.
  if(dir MATCHES "^(startup|shield_server|protection|windows)$" AND
     NOT test MATCHES "^(protection|protection\\.protection_win_test|shield_server)$")
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK shield_registration)
  endif()
  # The windows tests start the real program, which registers the protection
  # server in the shared prefix under a path on Z:; the protection tests copy
  # that prefix without Z:, so they run first.
  if(dir STREQUAL "windows")
    set_property(TEST ${test} APPEND PROPERTY DEPENDS
      protection protection.protection_win_test shield_server shield_server.shield_server_win_test)
  endif()
  if(dir MATCHES "^(controls|windows)$")
    # The lock keeps them one at a time on the display in a run without the
    # resource file (ctest by hand).
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK display)
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "turns:8")
  elseif(dir MATCHES "^(readers|detection|export)$")
    # They read and write files only, never a window or the input: they run
    # beside the tests that hold the display, off the run's longest chain.
  elseif(dir MATCHES "^(actions|inspection)$")
    # They walk every process's handles or end processes, so they run alone:
    # the handle walk duplicates each open file of every program for a
    # moment, so another test's rename or replace at that instant fails (the
    # settings-file tests failed beside the threat-action tests).
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  else()
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "turns:1")
  endif()
endfunction()

function(korvanta_add_tests)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  korvanta_test_env(env)
  set(register ${KORVANTA_RUN_TESTS})

  # The test programs' common part, compiled once for all of them.
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
  if(NOT KORVANTA_WINDOWS)
    list(FILTER support EXCLUDE REGEX "_win\\.cpp$")
  endif()
  add_library(korvanta_test_support OBJECT ${support})
  target_include_directories(korvanta_test_support PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(korvanta_test_support PRIVATE korvanta_core GTest::gtest GTest::gmock)
  korvanta_precompile(korvanta_test_support <gtest/gtest.h>)

  set(wine_fixture)
  if(KORVANTA_WINDOWS AND register)
    # One Wine prefix per build; started once, shut down (wineserver and Xvfb)
    # when the run ends. The keeper holds the desktop and system programs for
    # the run, so no test's output stays open in them.
    add_executable(wine_hold ${CMAKE_SOURCE_DIR}/tests/support/hold/wine_hold_win.cpp)
    set_target_properties(wine_hold PROPERTIES WIN32_EXECUTABLE ON
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME wine.start COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run --start $<TARGET_FILE:wine_hold>)
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${env}")
    add_test(NAME wine.stop COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-run --stop)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${env}")
    set(wine_fixture wine)
    # The 120-DPI prefix's keeper, for the tests that use that prefix.
    add_test(NAME wine120.start COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-dpi120 ${CMAKE_BINARY_DIR}
      --start $<TARGET_FILE:wine_hold>)
    set_tests_properties(wine120.start PROPERTIES FIXTURES_SETUP wine120 ENVIRONMENT "${env}")
    add_test(NAME wine120.stop COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-dpi120 ${CMAKE_BINARY_DIR} --stop)
    set_tests_properties(wine120.stop PROPERTIES FIXTURES_CLEANUP wine120 ENVIRONMENT "${env}")
    # The second 96-DPI prefix's keeper, for the tests that run there.
    add_test(NAME wine_second.start COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-side-prefix ${CMAKE_BINARY_DIR}
      second 96 --start $<TARGET_FILE:wine_hold>)
    set_tests_properties(wine_second.start PROPERTIES FIXTURES_SETUP wine_second ENVIRONMENT "${env}")
    add_test(NAME wine_second.stop COMMAND ${CMAKE_SOURCE_DIR}/tools/wine-side-prefix ${CMAKE_BINARY_DIR}
      second 96 --stop)
    set_tests_properties(wine_second.stop PROPERTIES FIXTURES_CLEANUP wine_second ENVIRONMENT "${env}")
  endif()

  # Test folders that are programs of their own though they sit in another's
  # folder, beside the tests of the source subfolder they mirror: the
  # watchers' tests start helper programs from the build folder, which the
  # protection program's own prefix (no Z: drive) does not reach.
  set(own_programs protection/watchers)
  file(GLOB dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(o IN LISTS own_programs)
    list(APPEND dirs ${CMAKE_SOURCE_DIR}/tests/${o})
  endforeach()
  macro(korvanta_drop_inner var)
    foreach(i IN LISTS inner)
      list(FILTER ${var} EXCLUDE REGEX "${i}")
    endforeach()
  endmacro()
  foreach(d IN LISTS dirs)
    if(NOT IS_DIRECTORY ${d})
      continue()
    endif()
    get_filename_component(dir ${d} NAME)
    if(dir STREQUAL "support")
      continue()
    endif()
    # What is found below d leaves out those programs' folders.
    set(inner)
    foreach(o IN LISTS own_programs)
      if("${CMAKE_SOURCE_DIR}/tests/${o}" MATCHES "^${d}/")
        list(APPEND inner "^${CMAKE_SOURCE_DIR}/tests/${o}/")
      endif()
    endforeach()
    set(fixtures ${wine_fixture})
    file(GLOB_RECURSE fixture_scripts CONFIGURE_DEPENDS ${d}/*/fixtures/*.sh ${d}/fixtures/*.sh)
    korvanta_drop_inner(fixture_scripts)
    if(fixture_scripts AND register)
      add_test(NAME fixtures.${dir} COMMAND ${CMAKE_SOURCE_DIR}/tools/make-fixtures ${dir} ${CMAKE_BINARY_DIR}/fixtures/${dir})
      set_tests_properties(fixtures.${dir} PROPERTIES FIXTURES_SETUP fx_${dir} ENVIRONMENT "${env}")
      list(APPEND fixtures fx_${dir})
    endif()

    # Helper builds a test program loads at run time (e.g. test plug-in DLLs):
    # tests/<dir>/<sub>/CMakeLists.txt, Windows builds only; each adds its
    # targets to the global property KORVANTA_TEST_HELPERS_<dir>.
    set(helpers)
    if(KORVANTA_WINDOWS)
      file(GLOB helper_lists CONFIGURE_DEPENDS ${d}/*/CMakeLists.txt)
      korvanta_drop_inner(helper_lists)
      foreach(h IN LISTS helper_lists)
        get_filename_component(hdir ${h} DIRECTORY)
        get_filename_component(hname ${hdir} NAME)
        add_subdirectory(${hdir} ${CMAKE_BINARY_DIR}/helpers/${dir}_${hname})
      endforeach()
      get_property(helpers GLOBAL PROPERTY KORVANTA_TEST_HELPERS_${dir})
    endif()

    file(GLOB_RECURSE cases CONFIGURE_DEPENDS ${d}/*_test.cpp)
    korvanta_drop_inner(cases)
    if(NOT KORVANTA_WINDOWS)
      list(FILTER cases EXCLUDE REGEX "_win_test\\.cpp$")
    endif()
    if(cases)
      # The window tests each read most of the window layer's headers: they
      # are compiled in batches. The other programs' files read little beyond
      # the precompiled header, and batches of them cost more than they save.
      if(dir STREQUAL "windows")
        korvanta_unity(cases ${dir}_tests 8 ${cases})
      endif()
      add_executable(${dir}_tests ${cases} $<TARGET_OBJECTS:korvanta_test_support>)
      target_include_directories(${dir}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
      target_link_libraries(${dir}_tests PRIVATE korvanta_core GTest::gtest GTest::gmock)
      target_precompile_headers(${dir}_tests REUSE_FROM korvanta_test_support)
      set_target_properties(${dir}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      # Win32 resources of a test program (the controls tests carry the
      # program's manifest, so they draw with the same common controls).
      if(KORVANTA_WINDOWS AND EXISTS ${CMAKE_SOURCE_DIR}/resources/tests/${dir}.rc)
        target_sources(${dir}_tests PRIVATE ${CMAKE_SOURCE_DIR}/resources/tests/${dir}.rc)
        target_include_directories(${dir}_tests PRIVATE ${CMAKE_SOURCE_DIR}/resources)
      endif()
      # Data items the test program carries as its own resources.
      if(EXISTS ${CMAKE_SOURCE_DIR}/resources/tests/${dir}_items.txt)
        korvanta_embed_items(${dir}_tests ${CMAKE_SOURCE_DIR}/resources/tests/${dir}_items.txt)
      endif()
      # The GIF tests also compare with giflib's raster where the library is installed.
      if(dir STREQUAL "controls" AND NOT KORVANTA_WINDOWS)
        find_library(KORVANTA_GIFLIB gif)
        if(KORVANTA_GIFLIB)
          target_link_libraries(${dir}_tests PRIVATE ${KORVANTA_GIFLIB})
          target_compile_definitions(${dir}_tests PRIVATE KORVANTA_HAVE_GIFLIB)
        endif()
      endif()
      if(TARGET host_tools)
        add_dependencies(${dir}_tests host_tools)
      endif()
      if(helpers)
        add_dependencies(${dir}_tests ${helpers})
      endif()
      # A helper folder may name the runner of the test program under Wine
      # (global property KORVANTA_TEST_EMULATOR_<dir>), e.g. a prefix of its own.
      if(KORVANTA_WINDOWS)
        get_property(emulator GLOBAL PROPERTY KORVANTA_TEST_EMULATOR_${dir})
        if(emulator)
          set_property(TARGET ${dir}_tests PROPERTY CROSSCOMPILING_EMULATOR ${emulator})
        endif()
      endif()
      if(register)
        # The windows' page checks run at both sizes in scripts of their own
        # (windows.page_check_win_test, windows.options_win_test), which keep
        # their pictures: the program's own run leaves them to those.
        set(args --gtest_brief=1)
        if(dir STREQUAL "windows")
          list(APPEND args --gtest_filter=-PageCheck.*:OptionsPageCheck.*)
        endif()
        add_test(NAME ${dir} COMMAND ${dir}_tests ${args})
        set_tests_properties(${dir} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED "${fixtures}")
        if(KORVANTA_WINDOWS AND dir STREQUAL "windows")
          # The longest program on a display: its second half (gtest's
          # shards) runs on the second display, beside the first.
          add_test(NAME ${dir}.shard2 COMMAND ${dir}_tests ${args})
          set_tests_properties(${dir}.shard2 PROPERTIES ENVIRONMENT "${env}"
            FIXTURES_REQUIRED "${fixtures}")
          set_property(TEST ${dir} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=0)
          set_property(TEST ${dir}.shard2 APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1)
          korvanta_test_turns(${dir}.shard2 ${dir} "" FALSE)
        endif()
        korvanta_test_turns(${dir} ${dir} "" FALSE)
      endif()
    endif()

    if(register)
      if(KORVANTA_WINDOWS)
        file(GLOB_RECURSE scripts CONFIGURE_DEPENDS ${d}/*_win_test.py ${d}/*_win_test.sh)
      else()
        file(GLOB_RECURSE scripts CONFIGURE_DEPENDS ${d}/*_test.py ${d}/*_test.sh)
        list(FILTER scripts EXCLUDE REGEX "_win_test\\.(py|sh)$")
      endif()
      korvanta_drop_inner(scripts)
      foreach(s IN LISTS scripts)
        get_filename_component(sname ${s} NAME_WE)
        if(s MATCHES "\\.py$")
          set(run python3 ${s})
        else()
          set(run bash ${s})
        endif()
        add_test(NAME ${dir}.${sname} COMMAND ${run})
        set_tests_properties(${dir}.${sname} PROPERTIES ENVIRONMENT "${env}" FIXTURES_REQUIRED "${fixtures}")
        # A script that also runs at 120 DPI and takes KORVANTA_DPI=96|120 is
        # two tests, one per prefix; one that does not holds both.
        file(READ ${s} script_text)
        string(REGEX MATCH "wine-dpi120|wineprefix-dpi120|demo_window_check" uses_dpi120 "${script_text}")
        string(FIND "${script_text}" "KORVANTA_DPI" per_dpi)
        if(uses_dpi120 AND NOT per_dpi EQUAL -1)
          set_property(TEST ${dir}.${sname} APPEND PROPERTY ENVIRONMENT KORVANTA_DPI=96)
          korvanta_test_turns(${dir}.${sname} ${dir} 96 FALSE)
          add_test(NAME ${dir}.${sname}.120dpi COMMAND ${run})
          set_tests_properties(${dir}.${sname}.120dpi PROPERTIES
            ENVIRONMENT "${env};KORVANTA_DPI=120" FIXTURES_REQUIRED "${fixtures}")
          korvanta_test_turns(${dir}.${sname}.120dpi ${dir} 120 FALSE)
        else()
          set(holds FALSE)
          if(uses_dpi120)
            set(holds TRUE)
          endif()
          korvanta_test_turns(${dir}.${sname} ${dir} "" ${holds})
        endif()
      endforeach()
    endif()
  endforeach()
  # A fresh checkout has no timings of an earlier run, and ctest would start
  # the longest tests in the order they were added, some of them last: their
  # rough seconds on a quiet machine start them first. A run's own timings
  # replace these.
  set(costs windows 260 windows.shard2 220 update 180 controls.controls_demo_win_test.120dpi 140
      protection 135 windows.main_window_win_test 105 controls.controls_demo_win_test 100
      shield_server 95 readers 85 windows.main_window_win_test.120dpi 70 foundation 60
      fixtures.startup 55 windows.shield_page_ocr_win_test 50 windows.main_shutdown_win_test 100
      inspection 50 controls 45 startup.repair_win_test 40 startup.headless_win_test 40)
  while(costs)
    list(POP_FRONT costs name seconds)
    if(TEST ${name})
      set_tests_properties(${name} PROPERTIES COST ${seconds})
    endif()
  endwhile()
endfunction()

function(korvanta_add_fuzzers)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  korvanta_test_env(env)
  # Targets that unpack thousands of inputs work in memory where they can.
  if(IS_DIRECTORY /dev/shm)
    list(APPEND env TMPDIR=/dev/shm)
  endif()
  foreach(f IN LISTS targets)
    get_filename_component(name ${f} NAME_WE)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND KORVANTA_LIBFUZZER)
      add_executable(${name} ${f})
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
      target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${name} ${f} ${CMAKE_SOURCE_DIR}/fuzz/standalone_driver.cpp)
    endif()
    target_link_libraries(${name} PRIVATE korvanta_core)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(KORVANTA_RUN_TESTS AND KORVANTA_SANITIZE)
      set(corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      # Bounded in time too: a slow or busy machine runs fewer inputs. The
      # run is the corpus plus a short search beside the other tests; long
      # searches are tools/fuzz's.
      add_test(NAME fuzz.${name} COMMAND ${name} -runs=20000 -seed=1 -max_total_time=60 ${corpus})
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
  endforeach()
endfunction()

# Benchmarks of Win32 behaviour (bench/X_bench_win.cpp): plain Windows programs
# in <build>/bench, run under Wine by their bench/ script; they carry the
# program's manifest.
function(korvanta_add_win_benchmarks)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench_win.cpp)
  foreach(f IN LISTS targets)
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f} ${CMAKE_SOURCE_DIR}/resources/korvanta.rc)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/resources)
    target_link_libraries(${name} PRIVATE korvanta_core)
    target_link_options(${name} PRIVATE -municode)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    korvanta_precompile_like_core(${name})
  endforeach()
endfunction()

function(korvanta_add_benchmarks)
  if(KORVANTA_SANITIZE)
    return() # figures come from the unsanitized release build (tools/bench)
  endif()
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    return()
  endif()
  # Benchmark rivals only; the product never links them.
  find_package(ZLIB QUIET)
  find_package(OpenSSL QUIET COMPONENTS Crypto)
  file(GLOB targets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
  foreach(f IN LISTS targets)
    get_filename_component(name ${f} NAME_WE)
    add_executable(${name} ${f})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
    target_link_libraries(${name} PRIVATE korvanta_core benchmark::benchmark)
    if(ZLIB_FOUND)
      target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
    endif()
    if(OpenSSL_FOUND)
      target_link_libraries(${name} PRIVATE OpenSSL::Crypto)
    endif()
    find_library(KORVANTA_GIFLIB gif)
    if(KORVANTA_GIFLIB)
      target_link_libraries(${name} PRIVATE ${KORVANTA_GIFLIB})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()
