# Renders the page PAGE as man(1) would and fails on any warning. groff is
# looked for when the test runs, so installing it needs no reconfigure.
find_program(GROFF groff)
if(NOT GROFF)
  message("groff is not installed: the manual page was not rendered")
  return()
endif()
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR rendered STREQUAL "")
  message(FATAL_ERROR "groff -man -Tutf8 -ww ${PAGE} (status ${status}):\n${warnings}")
endif()
