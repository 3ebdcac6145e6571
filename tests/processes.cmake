# Tests that start the program, a server or any other long-lived process carry this tree's mark in
# their environment; the last test of a run, processes_left_behind, fails on any marked process that
# is still running. Their scripts start such processes through tests/leash.sh.
function(thumpaloo_starts_processes)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "THUMPALOO_TEST_TREE=${PROJECT_BINARY_DIR}")
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED thumpaloo_processes)
endfunction()
