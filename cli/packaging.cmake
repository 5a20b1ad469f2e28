# `cpack -G DEB` in the build folder: a Debian package of the command line only (the
# install component "cli": pixvue-convert and its manual page), installed under /usr.
set(CPACK_PACKAGE_NAME pixvue-convert)
set(CPACK_PACKAGE_VENDOR "Pixvue")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn PNG images into Windows icon files")
set(CPACK_PACKAGE_DESCRIPTION
  "pixvue-convert writes one Windows icon file per PNG image, a 32-bit image with straight alpha at the PNG's own size, for single files, folder trees and lists of paths.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Pixvue;cli;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pixvue developers <pixvue@invalid>")
# The program is linked statically where it can be; otherwise dpkg-shlibdeps finds what
# it needs.
if(NOT PIXVUE_CAN_LINK_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
