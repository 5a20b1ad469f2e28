# `cpack -G DEB` in the build folder: Debian packages of what the build makes for Linux.
#   pixvue-convert  the command line (install component "cli": the program and its manual
#                   page), statically linked where it can be
#   pixvue          the window program on GTK 3, where this build makes it (component "gui":
#                   the program, its desktop entry and its icons), its libraries found by
#                   dpkg-shlibdeps
# Each package also holds what Debian asks of a package and `cmake --install` leaves out
# (the components cli_deb and gui_deb): the copyright file, the changelog and lintian's
# overrides, from packaging/. Both are installed under /usr.
include(GNUInstallDirs)
set(_packaging ${PIXVUE_ROOT}/packaging)
set(_maintainer "Pixvue maintainers <maintainers@users.noreply.c-seed-3ae5ef8f.example>")

# The changelog's latest entry names the version the packages get.
file(STRINGS ${_packaging}/changelog _latest LIMIT_COUNT 1)
if(NOT _latest MATCHES "^pixvue \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} on top: ${_latest}")
endif()
find_program(PIXVUE_GZIP gzip)
if(PIXVUE_GZIP)
  # Compressed without a time stamp, so that the packages are reproducible.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${PIXVUE_GZIP} -9n -c ${_packaging}/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${_packaging}/changelog VERBATIM)
  add_custom_target(pixvue-package-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
endif()

# What Debian asks of the package of component, named package, beside its files; program
# is the package's program in bin/, whose sections of compiler notes go as dh_strip drops
# them (CPack's strip keeps them).
function(pixvue_debian_files package component program)
  set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  if(CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")"
      COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${_packaging}/copyright DESTINATION ${doc} COMPONENT ${component}
          EXCLUDE_FROM_ALL)
  if(PIXVUE_GZIP)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${doc}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
  if(EXISTS ${_packaging}/${package}.lintian-overrides)
    install(FILES ${_packaging}/${package}.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()

set(CPACK_PACKAGE_NAME pixvue)
set(CPACK_PACKAGE_VENDOR "Pixvue")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SOURCE pixvue)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_COMPONENTS_ALL)

if(TARGET pixvue-convert)
  pixvue_debian_files(pixvue-convert cli_deb pixvue-convert)
  list(APPEND CPACK_COMPONENTS_ALL cli cli_deb)
  set(CPACK_COMPONENT_CLI_GROUP convert)
  set(CPACK_COMPONENT_CLI_DEB_GROUP convert)
  set(CPACK_DEBIAN_CONVERT_PACKAGE_NAME pixvue-convert)
  set(CPACK_DEBIAN_CONVERT_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_CONVERT_DESCRIPTION
"turn PNG images into Windows icon and cursor files
pixvue-convert makes Windows icons (.ico) and cursors (.cur) from PNG
images: one icon per picture at the picture's own size, an icon of several
sizes scaled down from one picture, or one icon from several hand-drawn
pictures. It also lists the images an icon or cursor holds, with their
hotspots, and extracts them as PNG files.
.
It converts single files, whole folder trees and lists of paths, on
several threads at once, and replaces an existing icon only once the new
one is complete.")
  # Linked statically where it can be; otherwise dpkg-shlibdeps finds what it needs.
  if(NOT PIXVUE_CAN_LINK_STATIC)
    set(CPACK_DEBIAN_CONVERT_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

# The window program, once the build makes it for Linux (on Windows "pixvue" is pixvue.exe).
if(TARGET pixvue AND NOT WIN32)
  pixvue_debian_files(pixvue gui_deb pixvue)
  list(APPEND CPACK_COMPONENTS_ALL gui gui_deb)
  set(CPACK_COMPONENT_GUI_GROUP window)
  set(CPACK_COMPONENT_GUI_DEB_GROUP window)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME pixvue)
  set(CPACK_DEBIAN_WINDOW_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_WINDOW_PACKAGE_SHLIBDEPS ON)
  # Its manual page, installed with the program.
  if(PIXVUE_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/pixvue.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
      COMMAND ${PIXVUE_GZIP} -9n -c ${_packaging}/pixvue.1 > ${CMAKE_BINARY_DIR}/packaging/pixvue.1.gz
      DEPENDS ${_packaging}/pixvue.1 VERBATIM)
    add_custom_target(pixvue-manual ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/pixvue.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/pixvue.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT gui)
  else()
    install(FILES ${_packaging}/pixvue.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
  endif()
  set(CPACK_DEBIAN_WINDOW_DESCRIPTION
"turn PNG images into Windows icon files, in a window
Pixvue is a small window program that turns PNG images into Windows icon
files (.ico): open a PNG or drop files on its window, look at them in six
display modes with a zoom, and write an icon for one picture or for the
whole list. Each icon holds one 32-bit image with straight alpha at the
picture's own size.")
endif()

include(CPack)
