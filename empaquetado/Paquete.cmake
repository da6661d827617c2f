# Install rules and the Debian package (cpack -G DEB). Installed, the program
# finds its help pages and Qt's Spanish texts in ../share/provenda beside bin/.
include(GNUInstallDirs)
set(_emp ${CMAKE_SOURCE_DIR}/empaquetado)
set(_gen ${CMAKE_BINARY_DIR}/empaquetado)
set(PROVENDA_ID es.torbelin.provenda)

foreach(_programa provenda provenda-datos)
  if(TARGET ${_programa})
    install(TARGETS ${_programa} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# provenda-datos runs it for "grafico" (Qt Charts needs widgets, which it does not link).
if(TARGET provenda-grafico)
  install(TARGETS provenda-grafico RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/provenda)
endif()
# The window "Gráficos", loaded by the program the first time it is opened.
if(TARGET provenda-graficos)
  install(TARGETS provenda-graficos LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/provenda)
endif()
# The register's HTTPS side, loaded by provenda and provenda-datos when records are first sent.
if(TARGET provenda-envio)
  install(TARGETS provenda-envio LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/provenda)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/ayuda/ DESTINATION ${CMAKE_INSTALL_DATADIR}/provenda/ayuda
  FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png")
# Qt's own texts in Spanish (file and print dialogs), carried along so a copy
# installed anywhere speaks Spanish whatever the machine has.
find_file(PROVENDA_QTBASE_ES qtbase_es.qm
  PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations NO_DEFAULT_PATH)
if(PROVENDA_QTBASE_ES)
  install(FILES ${PROVENDA_QTBASE_ES} DESTINATION ${CMAKE_INSTALL_DATADIR}/provenda/traducciones)
else()
  message(WARNING "qtbase_es.qm no encontrado (qt6-translations-l10n): no se instalan las traducciones de Qt.")
endif()

install(FILES ${_emp}/${PROVENDA_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_emp}/${PROVENDA_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_emp}/provenda.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Generated files: the icon's bitmaps, and the man pages and changelog gzipped
# without a time stamp (reproducible, as Debian asks).
set(_generados)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(_lado 16 22 24 32 48 64 128 256)
    set(_png ${_gen}/iconos/${_lado}x${_lado}/provenda.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}/iconos/${_lado}x${_lado}
      COMMAND ${RSVG_CONVERT} -w ${_lado} -h ${_lado} -o ${_png} ${_emp}/provenda.svg
      DEPENDS ${_emp}/provenda.svg VERBATIM)
    list(APPEND _generados ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_lado}x${_lado}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert no encontrado (librsvg2-bin): el icono se instala solo en SVG.")
endif()
foreach(_fuente provenda.1 provenda-datos.1 changelog)
  add_custom_command(OUTPUT ${_gen}/${_fuente}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${_emp}/${_fuente} ${_gen}/${_fuente}.gz
    DEPENDS ${_emp}/${_fuente} VERBATIM)
  list(APPEND _generados ${_gen}/${_fuente}.gz)
endforeach()
add_custom_target(empaquetado ALL DEPENDS ${_generados})
install(FILES ${_gen}/provenda.1.gz ${_gen}/provenda-datos.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_emp}/copyright ${_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/provenda)

# The package: provenda_<version>_amd64.deb, its library dependencies read
# from the binaries; the platform plugin and the reports' fonts added by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME provenda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Torbelin)
set(CPACK_PACKAGE_CONTACT "Torbelin <soporte@provenda.example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://provenda.example.org/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libxlsxwriter is opened when the first spreadsheet is written
# (reports/Exportar.cpp) and libpq when a server is first used
# (servidor/Pq.cpp): no binary names them, so the dependencies are given here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, libxlsxwriter4, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "gestión de comerciales, sus ventas y sus comisiones
Provenda lleva las ventas, los cobros, los gastos y los extras de los
comerciales de una pequeña empresa y calcula cada periodo la liquidación
de sus comisiones, en pesetas o en euros.
.
Incluye provenda-datos, que crea la carpeta de datos, hace y restaura
copias de seguridad y escribe listados en PDF, CSV o XLSX y gráficos en
PNG o PDF sin pantalla.")
include(CPack)
