# Build helpers shared by every folder of the tree.
include_guard(GLOBAL)

set(KOVA_ROOT ${CMAKE_SOURCE_DIR})

# ---------------------------------------------------------------- folders
function(kova_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      if(KOVA_TSAN AND NOT dir STREQUAL "tests")
        add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child} EXCLUDE_FROM_ALL)
      else()
        add_subdirectory(${CMAKE_SOURCE_DIR}/${dir}/${child} ${CMAKE_BINARY_DIR}/${dir}/${child})
      endif()
    endif()
  endforeach()
endfunction()

# ---------------------------------------------------------------- compile options
add_library(kova_options INTERFACE)
target_compile_options(kova_options INTERFACE -Wall -Wextra)
target_include_directories(kova_options INTERFACE ${KOVA_ROOT})
if(WIN32)
  target_compile_definitions(kova_options INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
                                                    WINVER=0x0601 _CRT_SECURE_NO_WARNINGS)
  # Plain Windows has no MinGW runtime DLLs: link them in.
  target_link_options(kova_options INTERFACE -static -static-libgcc -static-libstdc++)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    # The shipping build computes as the x86_64 build does.
    target_compile_options(kova_options INTERFACE -msse2 -mfpmath=sse)
  endif()
endif()
if(KOVA_SANITIZE)
  target_compile_options(kova_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(kova_options INTERFACE -fsanitize=address,undefined)
endif()
if(KOVA_TSAN)
  target_compile_options(kova_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kova_options INTERFACE -fsanitize=thread)
endif()

# The fuzzing build compiles the tree's code (not the tests') at -O1, which runs the fuzz targets
# several times faster, and with libFuzzer's coverage, so that a target is led by the code it
# reaches in the libraries and not only by its own source.
set(KOVA_CODE_OPTIONS "")
set(KOVA_CODE_O1 OFF)
if(KOVA_FUZZ)
  list(APPEND KOVA_CODE_OPTIONS -fsanitize=fuzzer-no-link)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(APPEND KOVA_CODE_OPTIONS -O1)
    set(KOVA_CODE_O1 ON)
  endif()
endif()

# A library of the tree. PLATFORM_FREE sources build everywhere; WINDOWS ones only in the Windows builds.
function(kova_library name)
  cmake_parse_arguments(A "" "" "SOURCES;WINDOWS_SOURCES;LIBS;WINDOWS_LIBS;PUBLIC_INCLUDE" ${ARGN})
  set(srcs ${A_SOURCES})
  if(WIN32)
    list(APPEND srcs ${A_WINDOWS_SOURCES})
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC kova_options ${A_LIBS})
  target_compile_options(${name} PRIVATE ${KOVA_CODE_OPTIONS})
  if(WIN32)
    target_link_libraries(${name} PUBLIC ${A_WINDOWS_LIBS})
  endif()
  if(A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDE})
  endif()
endfunction()

# ---------------------------------------------------------------- GoogleTest
macro(kova_setup_googletest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources are missing: run scripts/setup.sh")
  endif()
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w)
      if(KOVA_SANITIZE)
        target_compile_options(${t} PRIVATE -fsanitize=address,undefined)
      endif()
      if(KOVA_TSAN)
        target_compile_options(${t} PRIVATE -fsanitize=thread)
      endif()
    endif()
  endforeach()
endmacro()

# A GoogleTest program registered with CTest.
#   WINDOWS  only in the Windows builds (runs under wine64)
#   LABELS   CTest labels (display, audio, ...; threads: its code runs on two threads, so the
#            ThreadSanitizer build runs it)
#   WORKING_DIRECTORY  where it runs (default: its build folder)
function(kova_test name)
  cmake_parse_arguments(A "WINDOWS" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  if(A_WINDOWS AND NOT WIN32)
    return()
  endif()
  set(exclude "")
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86" AND WIN32)
    set(run OFF) # built, never run here
  elseif(KOVA_TSAN AND NOT "threads" IN_LIST A_LABELS)
    set(run OFF) # one thread: nothing for ThreadSanitizer to see
    set(exclude EXCLUDE_FROM_ALL)
  else()
    set(run ON)
  endif()
  add_executable(${name} ${exclude} ${A_SOURCES})
  # tests/harness: a temporary folder (and under Windows a registry key) of its own per process.
  target_link_libraries(${name} PRIVATE kova_options ${A_LIBS} gmock kova_test_main)
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(run)
    add_test(NAME ${name} COMMAND ${name} ${A_ARGS} WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
    set(labels ${A_LABELS})
    if(WIN32)
      list(APPEND labels wine)
    else()
      list(APPEND labels native)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  endif()
endfunction()

# The screenshot a window test writes as <stem>-screenshot.bmp in its build folder, converted to
# a PNG beside it by a test <stem>_screenshot_png (dashes become underscores) that runs after it.
function(kova_screenshot_png test stem)
  find_program(KOVA_CONVERT convert)
  if(NOT KOVA_CONVERT OR NOT TEST ${test})
    return()
  endif()
  string(REPLACE "-" "_" id ${stem})
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_SETUP ${test}_screenshots)
  add_test(NAME ${id}_screenshot_png
           COMMAND ${KOVA_CONVERT} ${stem}-screenshot.bmp ${stem}-screenshot.png
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${id}_screenshot_png PROPERTIES FIXTURES_REQUIRED ${test}_screenshots
                                                       LABELS "display;wine")
endfunction()

# A Windows program that a test needs (a test plug-in, a test driver, a helper process).
function(kova_test_dll name)
  cmake_parse_arguments(A "" "DEF" "SOURCES;LIBS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE kova_options ${A_LIBS})
  if(A_DEF)
    target_sources(${name} PRIVATE ${A_DEF})
  endif()
endfunction()

# ---------------------------------------------------------------- plug-in DLLs
# A VST 2.x plug-in exporting "VSTPluginMain" and "main". FOLDER is where the base folder
# keeps it: PluginInstruments or PluginEffects.
function(kova_plugin name)
  cmake_parse_arguments(A "" "FOLDER" "SOURCES;LIBS" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  add_library(${name} SHARED ${A_SOURCES} ${KOVA_ROOT}/sdk/vst/exports.def)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE kova_options ${A_LIBS})
  if(NOT A_FOLDER)
    message(FATAL_ERROR "kova_plugin(${name}): FOLDER PluginInstruments or PluginEffects")
  endif()
  set_property(GLOBAL APPEND PROPERTY KOVA_PLUGINS "${name}:${A_FOLDER}")
endfunction()

# A file the base folder holds, made by target: kova_base_file(target file [FOLDER subfolder]).
function(kova_base_file target file)
  cmake_parse_arguments(A "" "FOLDER" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KOVA_BASE_FILES "${target}|${file}|${A_FOLDER}")
endfunction()

# The base folder the program runs from: KovaStudio.exe, the plug-ins in their folders, LAME's
# encoder DLL and the files of kova_base_file. Target kova_base, folder ${CMAKE_BINARY_DIR}/KovaStudio.
function(kova_base_folder)
  if(NOT WIN32 OR NOT TARGET KovaStudio)
    return()
  endif()
  set(base ${CMAKE_BINARY_DIR}/KovaStudio)
  set(cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/PluginInstruments ${base}/PluginEffects
                   ${base}/Patterns ${base}/Instruments
           COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KovaStudio> ${base}/
           COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KOVA_LAME_DLL} ${base}/)
  set(deps KovaStudio)
  get_property(plugins GLOBAL PROPERTY KOVA_PLUGINS)
  foreach(entry IN LISTS plugins)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 folder)
    list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${base}/${folder}/)
    list(APPEND deps ${target})
  endforeach()
  get_property(files GLOBAL PROPERTY KOVA_BASE_FILES)
  foreach(entry IN LISTS files)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 file)
    list(LENGTH parts count)
    set(folder "")
    if(count GREATER 2)
      list(GET parts 2 folder)
    endif()
    if(folder)
      list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E make_directory ${base}/${folder}
                       COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${base}/${folder}/)
    else()
      list(APPEND cmds COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${base}/)
    endif()
    list(APPEND deps ${target})
  endforeach()
  add_custom_target(kova_base ALL ${cmds} DEPENDS ${deps} VERBATIM)
  set(KOVA_BASE_DIR ${base} PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------- fuzzing and benchmarks
function(kova_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KOVA_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES} ${KOVA_ROOT}/fuzz/AsanDefaults.cpp)
  target_link_libraries(${name} PRIVATE kova_options ${A_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${KOVA_CODE_OPTIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  set(args -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 ${corpus})
  if(EXISTS ${seeds})
    list(APPEND args ${seeds})
  endif()
  # How long it fuzzes is read when the test runs: KOVA_FUZZ_SECONDS (scripts/test.sh shares a
  # fixed time among the targets and the cores), else 30 seconds.
  add_test(NAME ${name} COMMAND sh -c "exec \"$0\" -max_total_time=\${KOVA_FUZZ_SECONDS:-30} \"$@\""
                                      $<TARGET_FILE:${name}> ${args})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()

function(kova_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KOVA_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kova_options ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  # A short run in CTest proves the benchmark works; figures come from running it by hand.
  add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.01)
  set_tests_properties(${name} PROPERTIES LABELS "bench" TIMEOUT 600)
endfunction()

# ---------------------------------------------------------------- dependencies
# libmad (MP3 decoding) and libpng + zlib: Debian's packages natively, our own MinGW builds
# (scripts/deps.sh) for Windows. Targets: kova::mad, kova::png.
macro(kova_setup_dependencies)
  if(WIN32)
    if(DEFINED ENV{KOVA_DEPS})
      set(KOVA_DEPS_ROOT $ENV{KOVA_DEPS})
    else()
      set(KOVA_DEPS_ROOT $ENV{HOME}/.cache/kova-deps)
    endif()
    set(KOVA_DEPS_DIR ${KOVA_DEPS_ROOT}/${KOVA_TRIPLE})
    foreach(f lib/libmad.a lib/libpng.a bin/lame_enc.dll)
      if(NOT EXISTS ${KOVA_DEPS_DIR}/${f})
        message(FATAL_ERROR "${KOVA_DEPS_DIR}/${f} is missing: run scripts/deps.sh")
      endif()
    endforeach()
    add_library(kova::mad STATIC IMPORTED GLOBAL)
    set_target_properties(kova::mad PROPERTIES IMPORTED_LOCATION ${KOVA_DEPS_DIR}/lib/libmad.a
                                               INTERFACE_INCLUDE_DIRECTORIES ${KOVA_DEPS_DIR}/include)
    add_library(kova::zlib STATIC IMPORTED GLOBAL)
    set_target_properties(kova::zlib PROPERTIES IMPORTED_LOCATION /usr/${KOVA_TRIPLE}/lib/libz.a)
    add_library(kova::png STATIC IMPORTED GLOBAL)
    set_target_properties(kova::png PROPERTIES IMPORTED_LOCATION ${KOVA_DEPS_DIR}/lib/libpng.a
                                               INTERFACE_INCLUDE_DIRECTORIES ${KOVA_DEPS_DIR}/include
                                               INTERFACE_LINK_LIBRARIES kova::zlib)
    set(KOVA_LAME_DLL ${KOVA_DEPS_DIR}/bin/lame_enc.dll)
    set(KOVA_LAME_INCLUDE ${KOVA_DEPS_DIR}/include/lame_enc)
  else()
    find_library(KOVA_MAD_LIB mad REQUIRED)
    find_path(KOVA_MAD_INCLUDE mad.h REQUIRED)
    add_library(kova::mad UNKNOWN IMPORTED GLOBAL)
    set_target_properties(kova::mad PROPERTIES IMPORTED_LOCATION ${KOVA_MAD_LIB}
                                               INTERFACE_INCLUDE_DIRECTORIES ${KOVA_MAD_INCLUDE})
    find_package(PNG REQUIRED)
    add_library(kova::png INTERFACE IMPORTED GLOBAL)
    set_target_properties(kova::png PROPERTIES INTERFACE_LINK_LIBRARIES PNG::PNG)
  endif()
endmacro()

# ---------------------------------------------------------------- build-time tools
# Every folder tools/<name> builds the program <name> for the build machine (tools/drawkit is their
# drawing library, from the build machine's cairo and pango). In the Windows
# builds they are built as a separate native project. kova_tool_path(var name) gives its path.
macro(kova_setup_host_tools)
  file(GLOB _kova_tool_dirs LIST_DIRECTORIES true RELATIVE ${KOVA_ROOT}/tools ${KOVA_ROOT}/tools/*)
  set(KOVA_TOOLS "")
  foreach(d IN LISTS _kova_tool_dirs)
    if(EXISTS ${KOVA_ROOT}/tools/${d}/CMakeLists.txt AND NOT d STREQUAL "drawkit")
      list(APPEND KOVA_TOOLS ${d})
    endif()
  endforeach()
  if(KOVA_TOOLS)
    if(CMAKE_CROSSCOMPILING)
      include(ExternalProject)
      set(KOVA_TOOL_DIR ${CMAKE_BINARY_DIR}/host-tools)
      set(_byproducts "")
      foreach(t IN LISTS KOVA_TOOLS)
        list(APPEND _byproducts ${KOVA_TOOL_DIR}/bin/${t})
      endforeach()
      ExternalProject_Add(kova_host_tools
        SOURCE_DIR ${KOVA_ROOT}/tools
        BINARY_DIR ${KOVA_TOOL_DIR}
        CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
                   -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
                   -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${KOVA_TOOL_DIR}/bin
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${_byproducts}
        USES_TERMINAL_BUILD ON)
    else()
      set(KOVA_TOOL_DIR ${CMAKE_BINARY_DIR}/host-tools)
      if(KOVA_TSAN)
        add_subdirectory(${KOVA_ROOT}/tools ${CMAKE_BINARY_DIR}/host-tools EXCLUDE_FROM_ALL)
      else()
        add_subdirectory(${KOVA_ROOT}/tools ${CMAKE_BINARY_DIR}/host-tools)
      endif()
    endif()
  endif()
endmacro()

function(kova_tool_path var name)
  if(CMAKE_CROSSCOMPILING)
    set(${var} ${KOVA_TOOL_DIR}/bin/${name} PARENT_SCOPE)
  else()
    set(${var} $<TARGET_FILE:${name}> PARENT_SCOPE)
  endif()
endfunction()

# Runs a build-time tool: kova_run_tool(TOOL name OUTPUT files... ARGS ... DEPENDS ...)
function(kova_run_tool)
  cmake_parse_arguments(A "" "TOOL;COMMENT" "OUTPUT;ARGS;DEPENDS" ${ARGN})
  kova_tool_path(exe ${A_TOOL})
  if(CMAKE_CROSSCOMPILING)
    set(deps ${exe} kova_host_tools)
  else()
    set(deps ${A_TOOL})
  endif()
  add_custom_command(OUTPUT ${A_OUTPUT} COMMAND ${exe} ${A_ARGS} DEPENDS ${deps} ${A_DEPENDS}
                     COMMENT "${A_COMMENT}" VERBATIM)
endfunction()
