# Included by CTest after the discovered tests: the front-end tests whose
# suite name starts with "Firebird" need the test server; label them so
# they can run alone (ctest -L firebird).
foreach(_t IN LISTS frontend_tests_TESTS)
  if(_t MATCHES "^Firebird")
    set_tests_properties("${_t}" PROPERTIES LABELS "frontend;firebird")
  endif()
endforeach()
