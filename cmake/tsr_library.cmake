# tsr_add_subdirectories(dir): every folder under `dir` with a CMakeLists.txt,
# in name order. Link order does not depend on declaration order, so a glob
# is enough.
function(tsr_add_subdirectories dir)
  file(GLOB entries LIST_DIRECTORIES true "${dir}/*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(EXISTS "${entry}/CMakeLists.txt")
      add_subdirectory("${entry}")
    endif()
  endforeach()
endfunction()

# tsr_warnings(target): the project's warning set, errors under TSR_WERROR.
function(tsr_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # Two of g++ 12's flow warnings report sound code at -O1, the optimised
  # builds' level: maybe-uninitialized every engaged std::optional and
  # variant it cannot follow, mismatched-new-delete Boost.Asio's coroutine
  # frames, which free themselves through their own sized operator delete.
  # Clang's uninitialized-use warnings and AddressSanitizer's allocation
  # checks in the sanitized build cover the real faults.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-mismatched-new-delete)
  endif()
  if(TSR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tsr_tests(target [GPU] [INTO program] SOURCES ... LINKS ...): one GoogleTest
# executable, its cases registered with CTest. Each test process gets a
# temporary folder of its own, and tests find the source tree, the shared
# test data and the build's outputs through test_support/paths.hpp
# (tsr_test_main).
#
# GPU marks a program whose every suite opens a Vulkan device or a window:
# the sanitized build, which runs none of those (scripts/gpu-test-suites),
# does not build it either. Nor does it build a test file whose every suite
# is on that list (tsr_sanitized_sources).
#
# INTO program: the files are a part of `program` rather than a program of
# their own. The part is an object library named `target` (its include
# folders, definitions and dependencies are set on it as on a program), and
# `program`, made by its first part, links all of its parts. Programs that
# link the whole application are large (about 150 MB each), so the
# application's tests are a few programs of many parts; CTest runs each
# test in a process of its own all the same. A source two parts of one
# program name (a shared fixture) is compiled once, with the first part.
#
# Test code is compiled at -Og in optimised builds: it is thin glue around
# the libraries, which keep the build's own optimisation, and -O1 costs a
# sixth more compile time on GoogleTest's macros for no speed a test run
# would notice. In the sanitized build test code keeps AddressSanitizer
# (a use after free in a test still fails it) but not the undefined-
# behaviour checks, which are there for the libraries and cost test code a
# third of its compile time. There, clang compiles test code unoptimised
# (the libraries at -O1): four heavy files took 91 processor seconds at -O1
# and 57 s at -O0, and a test run spends its time in the libraries.
#
# Several test files compile as one unit (tsr_unity), TSR_UNITY_TESTS (8) to
# a unit; 0 compiles each alone.
function(tsr_tests target)
  cmake_parse_arguments(ARG "GPU" "INTO" "SOURCES;LINKS" ${ARGN})
  set(sources ${ARG_SOURCES})
  set(kept)
  if(NOT ARG_GPU)
    tsr_sanitized_sources(kept ${sources})
  endif()
  if(TSR_SANITIZE AND NOT ARG_GPU)
    if(kept)
      set(sources ${kept})
    else()
      set(ARG_GPU ON)
    endif()
  endif()
  set(built ON)
  if(ARG_GPU AND TSR_SANITIZE)
    set(built OFF)
  endif()
  # The sanitized build keeps a program per part: its tests ran twice as
  # long from the merged programs (2026-12-31), most likely because each
  # test process then symbolized its program at exit (LeakSanitizer's
  # suppression check; the tests no longer symbolize, and the merged
  # programs were not timed again). Its folder holds far fewer programs
  # anyway, the GPU ones being left out.
  if(TSR_SANITIZE)
    set(ARG_INTO)
  endif()
  set(links ${ARG_LINKS} tsr_test_main GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_INTO)
    get_property(taken GLOBAL PROPERTY tsr_test_sources_${ARG_INTO})
    set(own)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(NOT path IN_LIST taken)
        list(APPEND own ${source})
        set_property(GLOBAL APPEND PROPERTY tsr_test_sources_${ARG_INTO} ${path})
      endif()
    endforeach()
    set(sources ${own})
    add_library(${target} OBJECT ${sources})
  else()
    add_executable(${target} ${sources})
  endif()
  target_link_libraries(${target} PRIVATE ${links})
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  if(TSR_SANITIZE AND NOT TSR_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
    endif()
  endif()
  if(TSR_UNITY_TESTS)
    tsr_unity(${target} TESTS SIZE ${TSR_UNITY_TESTS} KEPT ${kept} SOURCES ${sources})
  endif()
  tsr_warnings(${target})
  if(NOT built)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  set(program ${target})
  if(ARG_INTO)
    set(program ${ARG_INTO})
  endif()
  # The program that runs the part's tests, for tests added by hand
  # (add_test with a filter of its suites).
  set_target_properties(${target} PROPERTIES TSR_TEST_PROGRAM ${program})
  if(ARG_INTO)
    if(NOT TARGET ${program})
      add_executable(${program})
      set_target_properties(${program} PROPERTIES LINKER_LANGUAGE CXX)
    endif()
    target_sources(${program} PRIVATE $<TARGET_OBJECTS:${target}>)
    target_link_libraries(${program} PRIVATE ${links})
    get_property(discovered GLOBAL PROPERTY tsr_test_programs)
    if(program IN_LIST discovered)
      return()
    endif()
    set_property(GLOBAL APPEND PROPERTY tsr_test_programs ${program})
  endif()
  gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST
                       DISCOVERY_TIMEOUT 60)
endfunction()

# tsr_unity(target [TESTS] SIZE n SOURCES ... [KEPT ...]): the target's C++ sources
# compile n to a unit, which saves most of what the shared headers and the
# templates they instantiate cost each file. A file whose names clash with
# a neighbour's in these units (helpers of the same name in anonymous
# namespaces, using-directives) is listed in scripts/unity-alone: the listed
# files of a target share units of their own, n to a unit, their helpers
# renamed so that they do not clash with each other, which costs a third
# less processor time than compiling them alone. A file that can
# share no unit (its headers' macros break the files after it) is listed in
# scripts/unity-own and compiles on its own. TESTS, a test program: the files
# the sanitized build keeps (KEPT) are grouped apart from the GPU-only ones,
# so both builds put the same files together and a clash shows in the
# ordinary build first.
#
# The units are written here rather than by CMake's UNITY_BUILD, which
# includes each file by its absolute path: a unit's text then differs from
# one clone to the next and the compiler cache cannot take its result
# without preprocessing it first. Ours name each file from the source root,
# found on an include path searched after every other one, so a unit reads
# the same in every clone. They are written at the end of the folder's
# CMakeLists.txt, when every file's properties are set: as with CMake's
# own, a file with compile settings of its own compiles alone.
function(tsr_unity target)
  cmake_parse_arguments(ARG "TESTS" "SIZE" "KEPT;SOURCES" ${ARGN})
  get_property(alone GLOBAL PROPERTY tsr_unity_alone)
  get_property(own GLOBAL PROPERTY tsr_unity_own)
  if(NOT alone)
    file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/unity-alone alone REGEX "^[^#]")
    file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/unity-own own REGEX "^[^#]")
    list(APPEND alone "-")
    list(APPEND own "-")
    set_property(GLOBAL PROPERTY tsr_unity_alone ${alone})
    set_property(GLOBAL PROPERTY tsr_unity_own ${own})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/scripts/unity-alone ${PROJECT_SOURCE_DIR}/scripts/unity-own)
  endif()
  # GCC takes the included files for headers and warns that a coroutine
  # frame of a file's anonymous lambda has no linkage, which only says the
  # unit is one file.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(source IN LISTS ARG_SOURCES)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    # Generated sources (embedded data) are small and share their names.
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" generated)
    if(relative IN_LIST own OR generated EQUAL 0)
      continue()
    endif()
    # A count per kind of unit: the common files or the listed ones, each
    # with what the sanitized build keeps apart from the GPU-only rest.
    set(kind "")
    if(relative IN_LIST alone)
      set(kind "apart_")
    endif()
    if(ARG_TESTS AND NOT source IN_LIST ARG_KEPT)
      string(APPEND kind "gpu_")
    endif()
    if(NOT DEFINED count_${kind})
      set(count_${kind} 0)
    endif()
    math(EXPR batch "${count_${kind}} / ${ARG_SIZE}")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set(group ${target}_${kind}${batch})
    set_property(TARGET ${target} APPEND PROPERTY TSR_UNITY_GROUPS ${group})
    set_property(TARGET ${target} APPEND PROPERTY TSR_UNITY_${group} ${source})
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL tsr_unity_write [[${target}]])")
endfunction()

# tsr_unity_write(target): writes the units tsr_unity chose (only those whose
# text changed), and compiles them in place of their files.
function(tsr_unity_write target)
  get_target_property(groups ${target} TSR_UNITY_GROUPS)
  if(NOT groups)
    return()
  endif()
  list(REMOVE_DUPLICATES groups)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(group IN LISTS groups)
    get_target_property(members ${target} TSR_UNITY_${group})
    set(included)
    set(text "// Generated by tsr_unity: the files of one unit, named from the source root.\n")
    foreach(source IN LISTS members)
      set(own_settings OFF)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(own_settings ON)
        endif()
      endforeach()
      if(own_settings)
        continue()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      string(APPEND text "#include \"${relative}\"\n")
      list(APPEND included ${source})
    endforeach()
    if(NOT included)
      continue()
    endif()
    set(unit ${CMAKE_CURRENT_BINARY_DIR}/unity/${group}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
    list(REMOVE_ITEM sources ${included})
    list(APPEND sources ${unit})
    set_source_files_properties(${unit} TARGET_DIRECTORY ${target} PROPERTIES
                                COMPILE_OPTIONS "-idirafter;${PROJECT_SOURCE_DIR}")
  endforeach()
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()

# tsr_sanitized_sources(out sources...): the test sources the sanitized build
# compiles: all but those whose every suite (TEST and TEST_F, read from the
# file) is in scripts/gpu-test-suites, the list `make test-sanitize` skips.
# A file with no suites of its own (helpers), or with parameterised or typed
# suites, whose test names the list does not match, is kept.
function(tsr_sanitized_sources out)
  get_property(gpu GLOBAL PROPERTY tsr_gpu_suites)
  if(NOT gpu)
    file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/gpu-test-suites gpu REGEX "^[A-Za-z0-9_]+$")
    set_property(GLOBAL PROPERTY tsr_gpu_suites ${gpu})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${PROJECT_SOURCE_DIR}/scripts/gpu-test-suites)
  endif()
  set(kept)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set(keep OFF)
    set(suites 0)
    if(path MATCHES "\\.cpp$")
      file(STRINGS ${path} tests REGEX "^ *(TYPED_)?TEST(_F|_P)?\\(")
      foreach(line IN LISTS tests)
        string(REGEX MATCH "^ *([A-Z_]+)\\( *([A-Za-z0-9_]+)" _ "${line}")
        # Copied first: the next MATCHES clears CMAKE_MATCH_*.
        set(macro "${CMAKE_MATCH_1}")
        set(suite "${CMAKE_MATCH_2}")
        math(EXPR suites "${suites} + 1")
        if(NOT macro MATCHES "^TEST(_F)?$" OR NOT suite IN_LIST gpu)
          set(keep ON)
        endif()
      endforeach()
    endif()
    if(keep OR suites EQUAL 0)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tsr_library(name SOURCES ... [LINKS ...] [PRIVATE_LINKS ...] [TESTS ...] [TEST_LINKS ...] [GPU_TESTS])
# A static library with its public headers under include/, and its tests.
# LINKS are public (they appear in our headers); PRIVATE_LINKS stay inside.
# GPU_TESTS: every suite of the tests opens a Vulkan device or a window.
function(tsr_library name)
  cmake_parse_arguments(ARG "GPU_TESTS" "" "SOURCES;LINKS;PRIVATE_LINKS;TESTS;TEST_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  tsr_warnings(${name})
  if(TSR_UNITY_LIBS)
    tsr_unity(${name} SIZE ${TSR_UNITY_LIBS} SOURCES ${ARG_SOURCES})
  endif()
  if(ARG_TESTS)
    set(gpu)
    if(ARG_GPU_TESTS)
      set(gpu GPU)
    endif()
    tsr_tests(${name}_tests ${gpu} SOURCES ${ARG_TESTS} LINKS ${name} ${ARG_TEST_LINKS})
  endif()
endfunction()

# tsr_benchmark(name SOURCES ... LINKS ...): a Google Benchmark executable
# `<name>_bench`, gathered in build/bench/ so `make bench` runs them all.
function(tsr_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name}_bench ${ARG_SOURCES})
  target_link_libraries(${name}_bench PRIVATE ${ARG_LINKS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  tsr_warnings(${name}_bench)
endfunction()
