# Install rules and the packages built from them: a Debian package on Linux
# (cpack -G DEB) and a zip for Windows (cpack -G ZIP in the MinGW build).
include(GNUInstallDirs)

set(SYSCONV_MAINTAINER "The sysconv developers <sysconv-developers@example.org>"
    CACHE STRING "Maintainer named in the packages, as \"Name <address>\"")

# A zip is unpacked into one folder that goes on PATH, so Windows gets a flat
# layout; elsewhere the usual places under the prefix.
if(WIN32)
  set(SYSCONV_INSTALL_BINDIR .)
  set(SYSCONV_INSTALL_DOCDIR .)
else()
  set(SYSCONV_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(SYSCONV_INSTALL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

# Packages must not depend on the umask of whoever builds them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS sysconv RUNTIME DESTINATION ${SYSCONV_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/SYSTEM.INI DESTINATION ${SYSCONV_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${SYSCONV_INSTALL_DOCDIR})
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/sysconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The README is written alongside the code and may be missing from a partial
# checkout; the packages then go without it rather than fail to configure.
set(SYSCONV_README ${PROJECT_SOURCE_DIR}/README.md)
if(EXISTS ${SYSCONV_README})
  install(FILES ${SYSCONV_README} DESTINATION ${SYSCONV_INSTALL_DOCDIR})
  set(CPACK_RESOURCE_FILE_README ${SYSCONV_README})
else()
  message(STATUS "README.md not found: the packages will not hold it")
endif()

if(WIN32 AND NOT SYSCONV_STATIC)
  message(WARNING "SYSCONV_STATIC is OFF: the zip holds no MinGW runtime DLLs, so sysconv.exe "
                  "will only start where they are on PATH")
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the sysconv developers")
set(CPACK_PACKAGE_CONTACT ${SYSCONV_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter between SYSTEM.INI and SYSTEM.DAT of a hearing-test terminal")
set(CPACK_PACKAGE_DESCRIPTION "\
sysconv turns the commented text form of a hearing-test terminal's settings
(SYSTEM.INI) into the binary SYSTEM.DAT that the terminal reads, and a
SYSTEM.DAT back into the complete, commented text form. It replaces its
output file atomically, so a failed run never leaves a half-written file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
if(NOT DEFINED CPACK_GENERATOR)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SYSCONV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Finds the shared libraries of a dynamic build; a static one needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
