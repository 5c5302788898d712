# The installed program: the three programs in bin/, the data files and the
# help page in share/merivo (where the program looks beside an installed
# bin/), a desktop entry with the program's icon and the PIM document type,
# so that a double click on a document opens it.

set(MERIVO_HELP_FILE "merivo.html" CACHE STRING
    "The help page among the data files (empty: the program has no help)")
set(MERIVO_SUPPORT_ADDRESS "suport@merivo.example" CACHE STRING
    "The support mail address (the user's setting Settings/SupportAddress overrides it)")
if(TARGET merivo_shell)
  target_compile_definitions(merivo_shell PRIVATE MERIVO_HELP_FILE="${MERIVO_HELP_FILE}"
                             MERIVO_SUPPORT_ADDRESS="${MERIVO_SUPPORT_ADDRESS}")
endif()

# The help page beside the executables, as the data files are.
merivo_copy_beside_programs(merivo_help ${CMAKE_SOURCE_DIR}/resources/help/merivo.html)
set(MERIVO_HELP_BIN ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/merivo.html)


# The icon theme's pictures, drawn by the program's own icon code.
add_executable(merivo-make-icon ${CMAKE_SOURCE_DIR}/src/shell/icon/make_icon.cpp)
target_link_libraries(merivo-make-icon PRIVATE merivo_widgets Qt6::Gui)
set_target_properties(merivo-make-icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/buildtools)
set(MERIVO_ICON_SIZES 16 24 32 48 64 128 256)
set(MERIVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(MERIVO_ICON_FILES)
foreach(s ${MERIVO_ICON_SIZES})
  list(APPEND MERIVO_ICON_FILES ${MERIVO_ICON_DIR}/hicolor/${s}x${s}/apps/merivo.png)
endforeach()
add_custom_command(OUTPUT ${MERIVO_ICON_FILES}
  COMMAND merivo-make-icon ${MERIVO_ICON_DIR} ${MERIVO_ICON_SIZES}
  DEPENDS merivo-make-icon
  COMMENT "Drawing the program's icon for the icon theme"
  VERBATIM)
add_custom_target(merivo_icons ALL DEPENDS ${MERIVO_ICON_FILES})

foreach(t merivo merivo-solve merivo-import)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
set(MERIVO_SHARE ${CMAKE_INSTALL_DATADIR}/merivo)
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/localmaster.db ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/plantilla.rtf
              ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/texture.bmp ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/logo1.jpg
              ${MERIVO_HELP_BIN} ${CMAKE_SOURCE_DIR}/data/exemple.PIM
        DESTINATION ${MERIVO_SHARE})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/merivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/merivo-pim.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(DIRECTORY ${MERIVO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The desktop's caches learn the new type and entry; a staged install
# (DESTDIR, a package) leaves that to the package's own triggers.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    set(share "${CMAKE_INSTALL_PREFIX}/share")
    find_program(MERIVO_UPDATE_MIME update-mime-database)
    find_program(MERIVO_UPDATE_DESKTOP update-desktop-database)
    find_program(MERIVO_UPDATE_ICONS gtk-update-icon-cache)
    if(MERIVO_UPDATE_MIME)
      execute_process(COMMAND ${MERIVO_UPDATE_MIME} "${share}/mime" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(MERIVO_UPDATE_DESKTOP)
      execute_process(COMMAND ${MERIVO_UPDATE_DESKTOP} -q "${share}/applications" OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(MERIVO_UPDATE_ICONS AND EXISTS "${share}/icons/hicolor/index.theme")
      execute_process(COMMAND ${MERIVO_UPDATE_ICONS} -q -t "${share}/icons/hicolor" OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
