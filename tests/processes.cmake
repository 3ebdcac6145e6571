# A test that starts the program, a server or any other long-lived process is added with
# thumpaloo_process_test(NAME COMMAND...), as add_test(NAME name COMMAND ...) would: it runs under
# tests/marked.sh, which marks its environment with this ctest run's own mark, and the last test of the
# run, processes_left_behind, fails on any process of the run that is still running and ends it.
# Processes of another run are left alone, whatever path or namespace that run shares with this one.
# The scripts start such processes through tests/leash.sh.
function(thumpaloo_process_test name)
  add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/marked.sh ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED thumpaloo_processes)
endfunction()
