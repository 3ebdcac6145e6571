# The wave decoder's fuzzing: a seeded run in the suite, and a libFuzzer target built only when asked.
if(THUMPALOO_GUI)
  add_executable(wave_fuzz_tests ${CMAKE_CURRENT_LIST_DIR}/wave_fuzz_test.cpp)
  target_link_libraries(wave_fuzz_tests PRIVATE thumpaloo_platform GTest::gtest GTest::gtest_main)
  gtest_discover_tests(wave_fuzz_tests PROPERTIES LABELS fuzz ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endif()

# Long runs: CXX=clang++ cmake -S . -B build-fuzz -DTHUMPALOO_LIBFUZZER=ON -DTHUMPALOO_GUI=OFF
#   cmake --build build-fuzz --target wave_fuzzer
#   build-fuzz/bin/wave_fuzzer -rss_limit_mb=200 -timeout=5 /tmp/wave-corpus tests/fuzz/wave_corpus
option(THUMPALOO_LIBFUZZER "Build the libFuzzer targets (clang only)" OFF)
if(THUMPALOO_LIBFUZZER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "THUMPALOO_LIBFUZZER needs clang: configure with CXX=clang++")
  endif()
  add_executable(wave_fuzzer ${CMAKE_CURRENT_LIST_DIR}/wave_fuzzer.cpp ${PROJECT_SOURCE_DIR}/platform/wave_decoder.cpp)
  target_include_directories(wave_fuzzer PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(wave_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -g -O1)
  target_link_options(wave_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
