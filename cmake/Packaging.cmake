# Install rules of the program and the packages built from them: a Debian
# package on Linux (cpack -G DEB) and a zip for Windows (cpack -G ZIP in the
# MinGW build). Both hold the component Runtime only; the library's
# development files (component Development) are for `cmake --install`.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME Runtime)

# The Debian convention for naming a packager, else a placeholder that says
# it is one.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(sysconv_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(sysconv_default_maintainer "The sysconv developers <sysconv-developers@example.org>")
endif()
set(SYSCONV_MAINTAINER ${sysconv_default_maintainer}
    CACHE STRING "Maintainer named in the packages, as \"Name <address>\" (default from DEBFULLNAME and DEBEMAIL)")
# cpack says when a package names the placeholder; someone who only builds
# has nothing to do about it.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)

# Packages must not depend on the umask of whoever builds them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32 AND NOT SYSCONV_STATIC)
  message(WARNING "SYSCONV_STATIC is OFF: the zip holds no MinGW runtime DLLs, so sysconv.exe "
                  "will only start where they are on PATH")
endif()

# The browser editor is built by emscripten in a tree of its own
# (SYSCONV_WEB), and every package holds it: cpack takes the page
# SYSCONV_WEB_PAGE names, or builds one in web/ of this tree before it
# installs what it packs, and stops with the reason when it can do neither
# (cmake/PackageEditor.cmake.in). A plain `cmake --install`, which promises
# no editor, installs the page only where one was made.
set(SYSCONV_WEB_PAGE "" CACHE FILEPATH "sysconv.html of a SYSCONV_WEB build for the packages (empty: cpack builds one)")
if(SYSCONV_WEB_PAGE AND NOT EXISTS ${SYSCONV_WEB_PAGE})
  message(FATAL_ERROR "SYSCONV_WEB_PAGE names ${SYSCONV_WEB_PAGE}, which does not exist")
endif()
if(SYSCONV_WEB_PAGE)
  set(sysconv_editor_page ${SYSCONV_WEB_PAGE})
  set(sysconv_editor_optional)
else()
  set(sysconv_editor_page ${PROJECT_BINARY_DIR}/web/sysconv.html)
  set(sysconv_editor_optional OPTIONAL)
  # Beside emcc (Debian's /usr/share/emscripten, emsdk's upstream/emscripten).
  find_program(SYSCONV_EMCC emcc)
  set(sysconv_emscripten_dirs /usr/share/emscripten)
  if(SYSCONV_EMCC)
    file(REAL_PATH ${SYSCONV_EMCC} sysconv_emcc_file)
    cmake_path(GET sysconv_emcc_file PARENT_PATH sysconv_emcc_dir)
    list(PREPEND sysconv_emscripten_dirs ${sysconv_emcc_dir})
  endif()
  list(TRANSFORM sysconv_emscripten_dirs APPEND /cmake/Modules/Platform)
  find_file(SYSCONV_EMSCRIPTEN_TOOLCHAIN Emscripten.cmake PATHS ${sysconv_emscripten_dirs}
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
            DOC "emscripten's CMake toolchain file, with which cpack builds sysconv.html")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageEditor.cmake.in ${PROJECT_BINARY_DIR}/PackageEditor.cmake @ONLY)
set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/PackageEditor.cmake)

if(WIN32)
  # A zip is unpacked into one folder that goes on PATH: a flat layout with
  # the names and line ends Windows users expect.
  install(TARGETS sysconv RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/settings.md DESTINATION .)
  install(FILES ${sysconv_editor_page} DESTINATION . ${sysconv_editor_optional})
  set(sysconv_windows_dir ${PROJECT_BINARY_DIR}/windows)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${sysconv_windows_dir}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${sysconv_windows_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/examples/SYSTEM.INI ${sysconv_windows_dir}/examples/SYSTEM.INI
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${sysconv_windows_dir}/README.txt ${sysconv_windows_dir}/LICENSE.txt DESTINATION .)
  install(FILES ${sysconv_windows_dir}/examples/SYSTEM.INI DESTINATION examples)
else()
  install(TARGETS sysconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/SYSTEM.INI DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/settings.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${sysconv_editor_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/sysconv ${sysconv_editor_optional})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bash-completion/sysconv
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

  # Debian wants the manual page and the changelog compressed, without a
  # name or time stamp in the gzip header, and the licence in a copyright
  # file (DEP-5) rather than beside the README.
  find_program(SYSCONV_GZIP gzip REQUIRED)
  set(sysconv_debian_dir ${PROJECT_BINARY_DIR}/debian)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog sysconv_changelog_top LIMIT_COUNT 1)
  if(NOT sysconv_changelog_top MATCHES "^sysconv \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog does not begin with version ${PROJECT_VERSION}: "
                        "add an entry for it")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${sysconv_debian_dir}/changelog @ONLY)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE sysconv_license)
  string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" sysconv_license "${sysconv_license}")
  string(STRIP "${sysconv_license}" sysconv_license)
  string(REGEX REPLACE "\n\n" "\n.\n" sysconv_license "${sysconv_license}")
  string(REPLACE "\n" "\n " SYSCONV_LICENSE_TEXT " ${sysconv_license}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in ${sysconv_debian_dir}/copyright @ONLY)

  set(sysconv_compressed)
  foreach(pair "docs/sysconv.1;${sysconv_debian_dir}/sysconv.1.gz"
               "${sysconv_debian_dir}/changelog;${sysconv_debian_dir}/changelog.gz")
    list(GET pair 0 input)
    list(GET pair 1 output)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    add_custom_command(OUTPUT ${output}
                       COMMAND ${SYSCONV_GZIP} -9n -c ${input} > ${output}
                       DEPENDS ${input} VERBATIM)
    list(APPEND sysconv_compressed ${output})
  endforeach()
  add_custom_target(sysconv_compressed_documents ALL DEPENDS ${sysconv_compressed})
  install(FILES ${sysconv_debian_dir}/sysconv.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${sysconv_debian_dir}/changelog.gz ${sysconv_debian_dir}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES TRUE)
# Only the program's files, never the development files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Runtime;/")
if(NOT DEFINED CPACK_GENERATOR)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
endif()

# The zip is named after its version; the folder in it is not, so that
# unpacking a new version replaces the old one on PATH.
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /${PROJECT_NAME})
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SYSCONV_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies of a dynamic build (the one a .deb should hold).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A source package without the build trees and the repository.
set(CPACK_SOURCE_GENERATOR TGZ)
# CPack reads these once more from CPackSourceConfig.cmake, hence the
# doubled escapes.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\\\\\1" sysconv_source_regex "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES
    "^${sysconv_source_regex}/\\\\.git(/|$)"
    "^${sysconv_source_regex}/build[^/]*/"
    "^${sysconv_source_regex}/out/"
    "~$" "\\\\.swp$")

include(CPack)
