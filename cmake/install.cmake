# What `cmake --install` puts where, and the Debian package that `make package` builds from it.
include(GNUInstallDirs)

install(TARGETS korin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(KORIN_GUI)
  install(TARGETS korin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES data/korin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES data/korin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The manual page's synopsis and options come from korin-cli's option table.
configure_file(data/korin-cli.1.in ${CMAKE_BINARY_DIR}/korin-cli.1.template @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/korin-cli.1
  COMMAND korin-cli-manual ${CMAKE_BINARY_DIR}/korin-cli.1.template ${CMAKE_BINARY_DIR}/korin-cli.1
  DEPENDS korin-cli-manual ${CMAKE_BINARY_DIR}/korin-cli.1.template
  COMMENT "Writing the manual page of korin-cli")
add_custom_target(korin-cli-manual-page ALL DEPENDS ${CMAKE_BINARY_DIR}/korin-cli.1)
install(FILES ${CMAKE_BINARY_DIR}/korin-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md docs/instruction-set.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/korin/examples
        FILES_MATCHING PATTERN "*.txt" PATTERN "*.toml" PATTERN "*.png")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korin)
set(CPACK_PACKAGE_VENDOR "Korin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Write an assembly program, assemble it into the files for the hardware, then run\n\
or single-step it while watching the registers, the flags, the instruction at PC\n\
and a 256 x 256 grey LCD. korin-cli assembles, runs and grades programs without\n\
the window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(KORIN_MAINTAINER "Korin developers <korin@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORIN_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from dpkg-shlibdeps; Qt loads its platform plugins at run time, which no
# library dependency names.
if(KORIN_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
include(CPack)
