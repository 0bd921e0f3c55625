# The manual page against the program: it quotes every message and renders
# without a warning; the Windows guide quotes every message too, and
# README every message about files and findings, and no message that is
# not there; and the lists of messages are written between their markers.
set(SYSCONV_MANUAL_PAGE ${PROJECT_SOURCE_DIR}/docs/sysconv.1)

# The guide as the Windows zip holds it, configured as the package is made.
set(SYSCONV_WINDOWS_GUIDE_FILE ${CMAKE_CURRENT_BINARY_DIR}/windows/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${SYSCONV_WINDOWS_GUIDE_FILE}
               @ONLY NEWLINE_STYLE CRLF)

add_executable(manual_test ${CMAKE_CURRENT_LIST_DIR}/manual_test.cpp)
target_link_libraries(manual_test PRIVATE sysconv_config sysconv_message_lists sysconv_warnings GTest::gtest_main)
target_compile_definitions(manual_test PRIVATE SYSCONV_MANUAL="${SYSCONV_MANUAL_PAGE}"
                                               SYSCONV_VERSION="${PROJECT_VERSION}"
                                               SYSCONV_WINDOWS_GUIDE="${SYSCONV_WINDOWS_GUIDE_FILE}"
                                               SYSCONV_README="${PROJECT_SOURCE_DIR}/README.md"
                                               SYSCONV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
sysconv_register_tests(manual_test)

add_test(NAME Manual.RendersWithoutWarnings
         COMMAND ${CMAKE_COMMAND} -DPAGE=${SYSCONV_MANUAL_PAGE} -P ${CMAKE_CURRENT_LIST_DIR}/render_manual.cmake)
set_tests_properties(Manual.RendersWithoutWarnings PROPERTIES SKIP_REGULAR_EXPRESSION "groff is not installed")
