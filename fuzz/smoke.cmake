# The text-form fuzz targets as ordinary programs in the test suite
# (fuzz/smoke_main.cpp): each runs its seed corpus and then a few seconds of
# mutations of it, built with the compiler of the tests. A failed check
# aborts the program and fails its test. Not for Windows: the driver uses
# POSIX signals, and the libFuzzer builds cover the same targets.
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()
foreach(what text_form plain_reader)
  add_executable(fuzz_smoke_${what} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${what}.cpp
                                    ${PROJECT_SOURCE_DIR}/fuzz/smoke_main.cpp)
  target_link_libraries(fuzz_smoke_${what} PRIVATE sysconv_core sysconv_warnings)
  target_include_directories(fuzz_smoke_${what} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME FuzzSmoke.fuzz_${what}
           COMMAND fuzz_smoke_${what} ${PROJECT_SOURCE_DIR}/fuzz/corpus/fuzz_${what}
                   ${PROJECT_SOURCE_DIR}/fuzz/sysconv.dict --seconds 3)
endforeach()
