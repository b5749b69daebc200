# Installs the program (cmake --install: the executable, its desktop entry, its icons) and packages
# the installed tree as a Debian package (cpack -G DEB). An install made this way is kept current by
# the package manager, so the program never checks for updates itself there.
include(GNUInstallDirs)

# A test build is refused by both, before anything is copied: cpack installs the tree it packages
# through the same rules, this one first.
if(LUMIVANE_AUTOMATION)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/refuse_test_build.cmake ALL_COMPONENTS)
endif()
install(TARGETS lumivane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/app.lumivane.desktop.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${PROJECT_SOURCE_DIR}/config/icons/${file}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
    RENAME app.lumivane.desktop.png COMPONENT program)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_PACKAGE_NAME lumivane-desktop)
set(CPACK_PACKAGE_VENDOR Lumivane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lumivane — everything you need to get things done")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Lumivane <releases@lumivane.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
