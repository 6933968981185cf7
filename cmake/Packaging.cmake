# What a package holds beyond the programs: the AppStream description, the command-line
# tool's manual page, and the CPack settings for a .deb (Linux) and a .zip (Windows).
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
    if(VALDRAKE_BUILD_GUI)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/valdrake-hacker.metainfo.xml
                DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    endif()

    # The manual page is made from the tool's own --help, so the two cannot disagree.
    find_program(HELP2MAN help2man)
    if(HELP2MAN)
        set(_man ${CMAKE_BINARY_DIR}/valdrake-hacker-cli.1)
        add_custom_command(
            OUTPUT ${_man}
            COMMAND ${HELP2MAN} --no-info --no-discard-stderr
                    --name "show and edit the player values in Valdrake save states"
                    --version-string "${PROJECT_VERSION}"
                    --output ${_man} $<TARGET_FILE:valdrake-hacker-cli>
            DEPENDS valdrake-hacker-cli
            COMMENT "Writing the manual page of valdrake-hacker-cli")
        add_custom_target(manual-page ALL DEPENDS ${_man})
        install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endif()

set(CPACK_PACKAGE_NAME valdrake-hacker)
set(CPACK_PACKAGE_VENDOR "Orvel")
set(CPACK_PACKAGE_CONTACT "Orvel <https://orvel.example/>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the player values in Valdrake save states")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME "valdrake-hacker-${PROJECT_VERSION}")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_PACKAGE_FILE_NAME "valdrake-hacker-${PROJECT_VERSION}-windows-x86_64")
    else()
        set(CPACK_PACKAGE_FILE_NAME "valdrake-hacker-${PROJECT_VERSION}-windows-i686")
    endif()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    # The window's Qt libraries, found by dpkg-shlibdeps; the command-line tool is static.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Editor for the player values in Valdrake save states\n Reads and writes each player's score and lives in ZSNES, Snes9x and RetroArch\n states of the SNES game Valdrake, refills health, and edits the running game\n through RetroArch's network commands. With valdrake-hacker-cli for scripts.")
endif()
include(CPack)
