# zr_add_test(NAME sources... LIBS libs...): one GoogleTest program, registered with CTest.
function(zr_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  # Tests find the source and build trees through these (also as environment).
  target_compile_definitions(${name} PRIVATE ZR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ZR_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# zr_add_benchmark(NAME sources... LIBS libs...): one Google Benchmark program.
function(zr_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# zr_add_fuzzer(NAME sources... LIBS libs... CORPUS dir DICT file): a libFuzzer
# target. Its dictionary is copied beside the program as NAME.dict, for runs
# such as `NAME -dict=NAME.dict corpus`. CTest replays the seed corpus (every
# file once, no new inputs) with the dictionary, which must therefore parse.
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
  endif()
  if(F_CORPUS AND ZR_TESTS)
    add_test(NAME ${name}_corpus COMMAND ${name} -runs=0 ${dict_option} ${F_CORPUS})
  endif()
endfunction()
