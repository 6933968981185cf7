# What a package holds beyond the programs: the AppStream description, the save-state
# types for shared-mime-info, the manual pages (compressed, as Debian keeps them), the
# copyright file and changelog, and the CPack settings for a .deb (Linux) and a .zip
# (Windows).
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
    if(VALDRAKE_BUILD_GUI)
        install(FILES ${PROJECT_SOURCE_DIR}/resources/valdrake-hacker.metainfo.xml
                DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
        # The states' types, which the desktop entry names: shared-mime-info's trigger (or
        # update-mime-database after `cmake --install`) adds them to the database.
        install(FILES ${PROJECT_SOURCE_DIR}/resources/valdrake-hacker.mime.xml
                DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME valdrake-hacker.xml)
    endif()

    find_program(GZIP gzip REQUIRED)
    # gzip -9n FROM TO: compressed without a name or time, so the same input gives the
    # same bytes.
    function(valdrake_gzip from to)
        add_custom_command(OUTPUT ${to}
                           COMMAND ${GZIP} -9nc ${from} > ${to}
                           DEPENDS ${from}
                           COMMENT "Compressing ${to}")
    endfunction()

    # The command-line tool's manual page is made from its own --help, so the two cannot
    # disagree; the versions of states and the files are added from a help2man include.
    find_program(HELP2MAN help2man)
    if(HELP2MAN)
        set(_man ${CMAKE_BINARY_DIR}/valdrake-hacker-cli.1)
        set(_include ${PROJECT_SOURCE_DIR}/resources/valdrake-hacker-cli.h2m)
        add_custom_command(
            OUTPUT ${_man}
            COMMAND ${HELP2MAN} --no-info --no-discard-stderr
                    --name "show and edit the player values in Valdrake save states"
                    --version-string "${PROJECT_VERSION}" --include ${_include}
                    --output ${_man} $<TARGET_FILE:valdrake-hacker-cli>
            DEPENDS valdrake-hacker-cli ${_include}
            COMMENT "Writing the manual page of valdrake-hacker-cli")
        valdrake_gzip(${_man} ${_man}.gz)
        add_custom_target(manual-page ALL DEPENDS ${_man}.gz)
        install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    if(VALDRAKE_BUILD_GUI)
        # The window's manual page is written by hand; only its version is filled in.
        configure_file(${PROJECT_SOURCE_DIR}/resources/valdrake-hacker.1.in
                       ${CMAKE_BINARY_DIR}/valdrake-hacker.1 @ONLY)
        set(_man ${CMAKE_BINARY_DIR}/valdrake-hacker.1.gz)
        valdrake_gzip(${CMAKE_BINARY_DIR}/valdrake-hacker.1 ${_man})
        add_custom_target(window-manual-page ALL DEPENDS ${_man})
        install(FILES ${_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()

    # The copyright file (machine-readable) and the changelog, where Debian looks for them.
    set(_doc ${CMAKE_INSTALL_DATADIR}/doc/valdrake-hacker)
    set(_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
    valdrake_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${_changelog})
    add_custom_target(changelog ALL DEPENDS ${_changelog})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${_changelog}
            DESTINATION ${_doc})
    # The command-line tool is linked statically on purpose (see the override's comment);
    # the override tells lintian so, and only where it is true.
    get_target_property(_cli_static valdrake-hacker-cli VALDRAKE_STATIC_LINK)
    if(_cli_static)
        install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
                DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME valdrake-hacker)
    endif()
endif()

set(CPACK_PACKAGE_NAME valdrake-hacker)
set(CPACK_PACKAGE_VENDOR "Orvel")
set(CPACK_PACKAGE_CONTACT "Orvel <valdrake-hacker@orvel.example>")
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
    # An editor of save states, not a game.
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvel.example/")
    # Programs stripped of their symbols, as Debian installs them.
    set(CPACK_STRIP_FILES ON)
    # The window's Qt libraries, found by dpkg-shlibdeps; the command-line tool is static.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text under it.
    set(CPACK_PACKAGE_DESCRIPTION
        "Reads and writes each player's score and lives in ZSNES, Snes9x, RetroArch,\n"
        "Mednafen and Mesen save states of the SNES game Valdrake, refills health,\n"
        "and edits the running game through RetroArch's network commands. Comes as a\n"
        "Qt window and as valdrake-hacker-cli for scripts.")
    string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()
include(CPack)
