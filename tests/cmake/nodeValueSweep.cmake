# The sweep of every registered node type's numbers (tests/sweep/) is a test
# program of its own, so that its runs carry an allocation budget the other
# tests do not: a request above 1 GiB fails visibly (operator new reports it,
# malloc gives null) instead of meeting the machine's out-of-memory killer,
# and a process that grows past 4 GiB in all is stopped with a report. UBSan
# ends with an abort, whose handler names the case under way (UBSan's own
# runtime never calls the death callback AddressSanitizer's does).
mivo_test(test_sweep ${CMAKE_CURRENT_SOURCE_DIR}/sweep)
set(sweep_environment ${MIVO_TEST_ENVIRONMENT})
list(TRANSFORM sweep_environment
     REPLACE "^ASAN_OPTIONS=(.*)$"
             "ASAN_OPTIONS=\\1:max_allocation_size_mb=1024:allocator_may_return_null=1:hard_rss_limit_mb=4096")
list(TRANSFORM sweep_environment REPLACE "^UBSAN_OPTIONS=(.*)$" "UBSAN_OPTIONS=\\1:abort_on_error=1")
# Four shards of about half a minute each under the sanitizers, started
# among the first.
set(sweep_shards 4)
math(EXPR last_shard "${sweep_shards} - 1")
foreach(shard RANGE ${last_shard})
  if(NOT TEST test_sweep/${shard})
    add_test(NAME test_sweep/${shard} COMMAND test_sweep)
  endif()
  set_tests_properties(test_sweep/${shard} PROPERTIES TIMEOUT 1200 COST 60 ENVIRONMENT
    "GTEST_TOTAL_SHARDS=${sweep_shards};GTEST_SHARD_INDEX=${shard};${sweep_environment}")
endforeach()
