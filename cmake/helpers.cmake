# zr_add_test(NAME sources... LIBS libs... [TIMEOUT seconds]): one GoogleTest
# program, registered with CTest; TIMEOUT bounds each of its tests.
function(zr_add_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  include(GoogleTest)
  # Tests find the source and build trees through these (also as environment).
  target_compile_definitions(${name} PRIVATE ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(limit "")
  if(T_TIMEOUT)
    set(limit TIMEOUT ${T_TIMEOUT})
  endif()
  if(T_SERIAL)
    list(APPEND limit RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZR_BINARY_DIR=${CMAKE_BINARY_DIR}" ${limit})
endfunction()

# zr_add_benchmark(NAME sources... LIBS libs...): one Google Benchmark program.
function(zr_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  set_property(GLOBAL APPEND PROPERTY ZR_BENCHMARKS ${name})
endfunction()

# zr_write_benchmark_list(): BUILD/benchmarks.txt names every benchmark
# program, one path a line, for scripts/test.sh to run each once.
function(zr_write_benchmark_list)
  get_property(benchmarks GLOBAL PROPERTY ZR_BENCHMARKS)
  set(lines "")
  foreach(b IN LISTS benchmarks)
    string(APPEND lines "$<TARGET_FILE:${b}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/benchmarks.txt CONTENT "${lines}")
endfunction()

# zr_add_fuzzer(NAME sources... LIBS libs... CORPUS dir DICT file): a libFuzzer
# target. Its dictionary is copied beside the program as NAME.dict, for runs
# such as `NAME -dict=NAME.dict corpus`. CTest replays the seed corpus (every
# file once, no new inputs) with the dictionary, which must therefore parse.
# zr_check_fuzz_dictionaries() then fails the configuration when a dictionary
# in a fuzz folder reaches no target.
function(zr_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;DICT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(dict_option)
  if(F_DICT)
    # Copied at configure time: a changed dictionary is copied again by the
    # next build, even when the program itself is not relinked.
    configure_file(${F_DICT} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.dict COPYONLY)
    set(dict_option -dict=${F_DICT})
    get_filename_component(dict ${F_DICT} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY ZR_FUZZ_DICTS ${dict})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZR_FUZZ_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  if(F_CORPUS AND ZR_TESTS)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${dict_option} ${F_CORPUS})
  endif()
endfunction()

function(zr_check_fuzz_dictionaries)
  get_property(used GLOBAL PROPERTY ZR_FUZZ_DICTS)
  get_property(folders GLOBAL PROPERTY ZR_FUZZ_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    file(GLOB dicts ${folder}/*.dict)
    foreach(dict IN LISTS dicts)
      if(NOT dict IN_LIST used)
        message(FATAL_ERROR "${dict}: no fuzz target is given this dictionary (DICT of zr_add_fuzzer)")
      endif()
    endforeach()
  endforeach()
endfunction()

# zr_use_platform_runtime(TARGET): the target runs on the platform's C runtime
# as a plug-in does: the fopen calls of its code and of the static libraries
# it links go to the stand-in (narrow paths in the ANSI code page, files
# opened the platform's way; see zr_platform.h). The libraries themselves stay
# plain standard C++ and include no platform header.
function(zr_use_platform_runtime target)
  target_link_options(${target} PRIVATE "LINKER:--wrap=fopen,--wrap=fopen64")
  target_link_libraries(${target} PRIVATE win32)
endfunction()

# zr_uses_plugin_classes(NAME): a test, fuzz or benchmark program of the device
# that reaches the driver's own classes (the device, the page raster) inside a
# plug-in it loads at run time (the host never does). It does not link their type information, which the sanitizer's vptr
# check would need, so that one check is left out for it.
function(zr_uses_plugin_classes name)
  if(ZR_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# $<LINK_LIBRARY:ZR_KEEP,lib>: the program depends on the shared library lib
# even where it calls none of it (GCC's toolchain links --as-needed), so that
# lib is loaded with the program, and a module the program loads later from a
# folder of its own finds lib among the libraries already loaded.
set(CMAKE_LINK_LIBRARY_USING_ZR_KEEP "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_ZR_KEEP_SUPPORTED TRUE)
