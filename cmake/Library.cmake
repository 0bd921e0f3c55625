# The library other CMake projects use, by find_package(sysconv) after an
# install or by add_subdirectory:
#   sysconv::config    the record, the SYSTEM.DAT container, the name tables
#   sysconv::core      both layers
# Headers are included as <sysconv/config/record.hpp>, <sysconv/text/reader.hpp>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(sysconv_config PROPERTIES EXPORT_NAME config)
set_target_properties(sysconv_core PROPERTIES EXPORT_NAME core)
foreach(layer config core)
  add_library(sysconv::${layer} ALIAS sysconv_${layer})
endforeach()

# The headers stay where the code is; the build tree gets forwarding headers
# under include/sysconv/, so that a consumer writes the same #include lines
# either way.
set(SYSCONV_PUBLIC_LAYERS config syntax settings text document)
set(sysconv_forwarding_dir ${PROJECT_BINARY_DIR}/include)
foreach(layer ${SYSCONV_PUBLIC_LAYERS})
  file(GLOB sysconv_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/${layer}/*.hpp)
  foreach(header ${sysconv_headers})
    set(forwarding "// Forwards to the header in the source tree.\n#include \"${PROJECT_SOURCE_DIR}/src/${header}\"\n")
    file(CONFIGURE OUTPUT ${sysconv_forwarding_dir}/sysconv/${header} CONTENT "${forwarding}" @ONLY)
  endforeach()
endforeach()
# Installed, the headers' own "config/..." includes resolve through the
# second directory.
target_include_directories(sysconv_config PUBLIC
  $<BUILD_INTERFACE:${sysconv_forwarding_dir}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/sysconv>)

if(NOT SYSCONV_INSTALL)
  return()
endif()

# Development files go to their own component, which the packages leave out.
set(sysconv_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/sysconv)
foreach(layer ${SYSCONV_PUBLIC_LAYERS})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${layer} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sysconv
          COMPONENT Development FILES_MATCHING PATTERN "*.hpp")
endforeach()
install(TARGETS sysconv_config sysconv_core EXPORT sysconvTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT sysconvTargets NAMESPACE sysconv:: DESTINATION ${sysconv_cmake_dir} COMPONENT Development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/sysconvConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/sysconvConfig.cmake INSTALL_DESTINATION ${sysconv_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sysconvConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/sysconvConfig.cmake ${PROJECT_BINARY_DIR}/sysconvConfigVersion.cmake
        DESTINATION ${sysconv_cmake_dir} COMPONENT Development)
