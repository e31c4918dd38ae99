# The Windows download: quorvel.exe, its droplets and a short README.txt
# for modders in one ZIP file; elsewhere an install of the program.
if(WIN32)
  install(TARGETS quorvel ${QUORVEL_DROPLETS} RUNTIME DESTINATION .)
  # Plain text with CR LF lines, which every Notepad shows as lines.
  configure_file(docs/README-windows.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
  # Plain text too, with CR LF lines.
  configure_file(LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "quorvel-${PROJECT_VERSION}-windows-x64")
  # One folder of the ZIP's name, so that "Extract here" scatters nothing.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
else()
  # cmake --install build --prefix ~/.local puts the program on PATH; its
  # outputs then go where --out says (the program's own folder, bin/, is
  # rarely where sounds belong).
  include(GNUInstallDirs)
  install(TARGETS quorvel RUNTIME DESTINATION bin)
  # The manual page carries the version, filled in here so that it never
  # falls behind.
  configure_file(docs/quorvel.1.in ${CMAKE_BINARY_DIR}/quorvel.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/quorvel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The README and the pages and pictures that it links, as it links them.
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
  file(GLOB linked_docs ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.png
       ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.svg)
  install(FILES ${linked_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
endif()
