# The manual page against the program: it quotes every message and renders
# without a warning; the Windows guide quotes every message too, and
# README every message about files and findings, and no message that is
# not there.
set(SYSCONV_MANUAL_PAGE ${PROJECT_SOURCE_DIR}/docs/sysconv.1)

add_executable(manual_test ${CMAKE_CURRENT_LIST_DIR}/manual_test.cpp)
target_link_libraries(manual_test PRIVATE sysconv_config sysconv_warnings GTest::gtest_main)
target_compile_definitions(manual_test PRIVATE SYSCONV_MANUAL="${SYSCONV_MANUAL_PAGE}"
                                               SYSCONV_VERSION="${PROJECT_VERSION}"
                                               SYSCONV_WINDOWS_GUIDE="${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in"
                                               SYSCONV_README="${PROJECT_SOURCE_DIR}/README.md"
                                               SYSCONV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
sysconv_register_tests(manual_test)

add_test(NAME Manual.RendersWithoutWarnings
         COMMAND ${CMAKE_COMMAND} -DPAGE=${SYSCONV_MANUAL_PAGE} -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake)
set_tests_properties(Manual.RendersWithoutWarnings PROPERTIES SKIP_REGULAR_EXPRESSION "groff is not installed")
