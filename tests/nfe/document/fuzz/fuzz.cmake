# Included by tests/CMakeLists.txt: builds the libFuzzer targets of every
# reader of outside input with clang (when the machine has clang and its
# fuzzer runtime) and adds a short fuzzing run of each to the tests. Each run
# starts from the inputs kept in sementes/<target> (inputs that once failed
# stay there as regression cases), the invoice XML targets also from the
# test invoices, the XML targets and the service replies' ones with the XML
# dictionary; inputs may grow at once
# (-len_control=0). The few seconds each give are a smoke test; longer runs
# are made by hand (see the README).
find_program(PDV_CLANGXX NAMES clang++ clang++-14)
file(GLOB _pdv_fuzzer_rt /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
if(NOT PDV_CLANGXX OR NOT _pdv_fuzzer_rt)
  message(STATUS "clang ou libFuzzer ausente: alvos de fuzzing não construídos (scripts/setup instala)")
  return()
endif()

include(ExternalProject)
set(_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz)
set(PDV_FUZZ_SEGUNDOS 2 CACHE STRING "Seconds of each target's fuzzing run in the tests")
set(_alvos_xml dfeNFeR TLeitor Entidades Assinatura)
# The readers of the services' replies start from the test server's replies
# kept in their seed folders.
set(_alvos_respostas RespostaSoap RetDistDFeInt RetConsStatServ RetConsSitNFe RetEvento RetLote RetInutNFe
    RetConsCad RetDownloadNFe RetAdmCSCNFCe)
set(_alvos ${_alvos_xml} ${_alvos_respostas} GZip IniFile CodePage)
set(_produtos)
foreach(_alvo ${_alvos})
  list(APPEND _produtos ${_fuzz_bin}/fuzz_${_alvo})
endforeach()
ExternalProject_Add(pdv_fuzz
  SOURCE_DIR ${_fuzz_dir}
  BINARY_DIR ${_fuzz_bin}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${PDV_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPDV_ROOT=${PROJECT_SOURCE_DIR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_fuzz_bin}
  BUILD_BYPRODUCTS ${_produtos}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)

foreach(_alvo ${_alvos})
  set(_corpus ${_fuzz_bin}/corpus-ctest-${_alvo})
  set(_opcoes -max_total_time=${PDV_FUZZ_SEGUNDOS} -timeout=10 -rss_limit_mb=2048 -seed=20171119
              -len_control=0 -artifact_prefix=${_fuzz_bin}/falha-${_alvo}-)
  # A target's own seed folder exists only once an input was kept there
  # (git keeps no empty folder).
  set(_sementes)
  if(EXISTS ${_fuzz_dir}/sementes/${_alvo})
    list(APPEND _sementes ${_fuzz_dir}/sementes/${_alvo})
  endif()
  if(_alvo IN_LIST _alvos_xml)
    list(APPEND _opcoes -dict=${_fuzz_dir}/xml.dict -max_len=131072)
    if(NOT _alvo STREQUAL "Entidades")
      list(APPEND _sementes ${_fuzz_dir}/../data)
    endif()
  elseif(_alvo IN_LIST _alvos_respostas)
    list(APPEND _opcoes -dict=${_fuzz_dir}/xml.dict -max_len=131072)
  else()
    list(APPEND _opcoes -max_len=65536)
  endif()
  # New inputs go to a fresh folder of the build: the seeds are only read.
  string(JOIN " " _linha ${_fuzz_bin}/fuzz_${_alvo} ${_corpus} ${_sementes} ${_opcoes})
  add_test(NAME fuzz_${_alvo}_curto COMMAND sh -c "rm -rf '${_corpus}' && mkdir -p '${_corpus}' && exec ${_linha}")
  set_tests_properties(fuzz_${_alvo}_curto PROPERTIES LABELS "nfe/document;fuzz" TIMEOUT 300)
endforeach()
