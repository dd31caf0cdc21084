# Included by tests/CMakeLists.txt: builds the reader's libFuzzer target with
# clang (when the machine has it) and adds a short fuzzing run to the tests,
# seeded with the invoices of the test data.
find_program(PDV_CLANGXX NAMES clang++ clang++-14)
if(PDV_CLANGXX)
  include(ExternalProject)
  set(_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz-dfeNFeR)
  ExternalProject_Add(fuzz_dfeNFeR
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${_fuzz_bin}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PDV_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDV_ROOT=${PROJECT_SOURCE_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_fuzz_bin} --target fuzz_dfeNFeR
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  file(GLOB _sementes ${CMAKE_CURRENT_LIST_DIR}/../data/*.xml)
  list(JOIN _sementes "," _sementes)
  add_test(NAME fuzz_dfeNFeR_curto
    COMMAND ${_fuzz_bin}/fuzz_dfeNFeR -runs=6000 -max_total_time=45 -max_len=16384 -timeout=10 -seed=20171119
            -seed_inputs=${_sementes} -artifact_prefix=${_fuzz_bin}/)
  set_tests_properties(fuzz_dfeNFeR_curto PROPERTIES LABELS nfe/document TIMEOUT 600)
endif()
