# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE). A
# Debian package that names the placeholder maintainer is said to, here
# rather than at configure, where someone who only builds would read it.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_MAINTAINER MATCHES "@example\\.org>$")
  message(STATUS "The package names the placeholder maintainer ${CPACK_DEBIAN_PACKAGE_MAINTAINER}; "
                 "configure with -DSYSCONV_MAINTAINER=\"Name <address>\", or with DEBFULLNAME and DEBEMAIL "
                 "set, to name yourself")
endif()
