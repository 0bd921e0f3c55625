# The tests of steps the system refuses (injected_faults_test.cpp): a
# sysconv linked dynamically, so that LD_PRELOAD can put fail_calls.c in
# front of the C library. Linux only, and only where the build runs its own
# programs.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_CROSSCOMPILING)
  return()
endif()
enable_language(C)
add_library(sysconv_fail_calls MODULE ${CMAKE_CURRENT_LIST_DIR}/fail_calls.c)
target_link_libraries(sysconv_fail_calls PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(sysconv_fail_calls PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)

add_executable(sysconv_dynamic ${PROJECT_SOURCE_DIR}/src/driver/main.cpp)
target_link_libraries(sysconv_dynamic PRIVATE sysconv_driver sysconv_warnings)

add_executable(sysconv_injected_faults_tests ${CMAKE_CURRENT_LIST_DIR}/injected_faults_test.cpp
                                             ${CMAKE_CURRENT_LIST_DIR}/../e2e/process_posix.cpp)
target_link_libraries(sysconv_injected_faults_tests PRIVATE sysconv_core sysconv_warnings GTest::gtest_main)
target_compile_definitions(sysconv_injected_faults_tests PRIVATE SYSCONV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                           SYSCONV_FAIL_LIBRARY="$<TARGET_FILE:sysconv_fail_calls>")
target_include_directories(sysconv_injected_faults_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/e2e)
add_dependencies(sysconv_injected_faults_tests sysconv_dynamic sysconv_fail_calls)
sysconv_register_tests(sysconv_injected_faults_tests ENVIRONMENT "SYSCONV_EXE=$<TARGET_FILE:sysconv_dynamic>")
