# `cmake --install` of the Linux window program, all in the component "gui": the program,
# its desktop entry and its icon in the hicolor theme at 16, 32, 48 and 256 pixels (made by
# resources/make_art.py, the same art as zelt.ico).
include(GNUInstallDirs)
install(TARGETS pixvue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
install(FILES ${PIXVUE_ROOT}/resources/pixvue.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
foreach(size 16 32 48 256)
  install(FILES ${PIXVUE_ROOT}/resources/icons/pixvue-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME pixvue.png COMPONENT gui)
endforeach()
