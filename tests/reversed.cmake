# Every test executable once more with its functions in reverse order, so
# that a function leaning on what an earlier one left behind shows. They run
# only when asked for, "ctest -C Reversed -L reversed" (CI does, in its normal
# build); a plain "ctest" leaves them out.
#
# Included at the end of tests/CMakeLists.txt it adds <test>.reversed for each
# test there; run as "cmake -DTEST=<executable> -P reversed.cmake" it lists
# the executable's functions and runs them last to first.
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND ${TEST} -functions OUTPUT_VARIABLE listed RESULT_VARIABLE listed_rc)
  if(NOT listed_rc EQUAL 0)
    message(FATAL_ERROR "${TEST} -functions ended with ${listed_rc}")
  endif()
  string(REPLACE "\n" ";" lines "${listed}")
  set(functions "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
      list(APPEND functions ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT functions)
    message(FATAL_ERROR "${TEST} lists no test function")
  endif()
  list(REVERSE functions)
  execute_process(COMMAND ${TEST} ${functions} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TEST} with its functions reversed ended with ${rc}")
  endif()
  return()
endif()

get_property(forward DIRECTORY PROPERTY TESTS)
foreach(name IN LISTS forward)
  add_test(NAME ${name}.reversed CONFIGURATIONS Reversed
           COMMAND ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${name}> -P ${CMAKE_CURRENT_LIST_FILE})
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} ENVIRONMENT environment)
  set_tests_properties(${name}.reversed PROPERTIES LABELS reversed TIMEOUT ${timeout}
                       ENVIRONMENT "${environment}")
endforeach()
