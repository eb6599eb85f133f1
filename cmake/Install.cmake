# SPDX-License-Identifier: Apache-2.0
# `cmake --install`: the window and the command, and what a Linux desktop looks for beside them
# (desktop entry, icons, AppStream metainfo, man pages, the udev rule for USB-serial adapters).
#
# The simulator is a test tool: a plain install leaves it out. Ask for it with
#   cmake --install build --component devsim
# or configure with -DWAYPATCH_INSTALL_DEVSIM=ON.
include(GNUInstallDirs)

option(WAYPATCH_INSTALL_DEVSIM "Install waypatch-devsim with a plain cmake --install" OFF)
# Relative to the install prefix unless absolute.
set(WAYPATCH_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Where the udev rule for USB-serial adapters goes")

foreach(program waypatch waypatch-cli)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT waypatch)
    endif()
endforeach()

set(waypatch_devsim_install COMPONENT devsim)
if(NOT WAYPATCH_INSTALL_DEVSIM)
    list(APPEND waypatch_devsim_install EXCLUDE_FROM_ALL)
endif()
if(TARGET waypatch-devsim)
    install(TARGETS waypatch-devsim RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" ${waypatch_devsim_install})
endif()

if(UNIX AND NOT APPLE)
    # Man pages: the version filled in, compressed as Debian wants them.
    find_program(WAYPATCH_GZIP gzip REQUIRED)
    set(man_pages)
    foreach(page waypatch waypatch-cli waypatch-devsim)
        configure_file("${PROJECT_SOURCE_DIR}/res/man/${page}.1.in" "${CMAKE_BINARY_DIR}/man/${page}.1" @ONLY)
        add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/man/${page}.1.gz"
            COMMAND "${WAYPATCH_GZIP}" -9 -n -c "${CMAKE_BINARY_DIR}/man/${page}.1" > "${CMAKE_BINARY_DIR}/man/${page}.1.gz"
            DEPENDS "${CMAKE_BINARY_DIR}/man/${page}.1" VERBATIM)
        list(APPEND man_pages "${CMAKE_BINARY_DIR}/man/${page}.1.gz")
    endforeach()
    add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/doc/changelog.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/doc"
        COMMAND "${WAYPATCH_GZIP}" -9 -n -c "${PROJECT_SOURCE_DIR}/res/changelog" > "${CMAKE_BINARY_DIR}/doc/changelog.gz"
        DEPENDS "${PROJECT_SOURCE_DIR}/res/changelog" VERBATIM)
    add_custom_target(waypatch_docs ALL DEPENDS ${man_pages} "${CMAKE_BINARY_DIR}/doc/changelog.gz")

    set(man1 "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${CMAKE_BINARY_DIR}/man/waypatch-cli.1.gz" DESTINATION "${man1}" COMPONENT waypatch)
    install(FILES "${CMAKE_BINARY_DIR}/man/waypatch-devsim.1.gz" DESTINATION "${man1}" ${waypatch_devsim_install})
    install(FILES "${PROJECT_SOURCE_DIR}/res/copyright" "${CMAKE_BINARY_DIR}/doc/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/waypatch" COMPONENT waypatch)
    install(FILES "${PROJECT_SOURCE_DIR}/res/60-waypatch.rules" DESTINATION "${WAYPATCH_UDEV_RULES_DIR}"
        COMPONENT waypatch)

    if(TARGET waypatch)
        install(FILES "${CMAKE_BINARY_DIR}/man/waypatch.1.gz" DESTINATION "${man1}" COMPONENT waypatch)
        install(FILES "${PROJECT_SOURCE_DIR}/res/waypatch.desktop" "${PROJECT_SOURCE_DIR}/res/waypatch-station.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT waypatch)
        install(FILES "${PROJECT_SOURCE_DIR}/res/org.waypatch.Waypatch.metainfo.xml"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo" COMPONENT waypatch)
        foreach(size 16 24 32 48 64 96 128 256)
            install(FILES "${PROJECT_SOURCE_DIR}/res/waypatch-${size}.png"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
                RENAME waypatch.png COMPONENT waypatch)
        endforeach()
    endif()
endif()

# The user's guide (Markdown and its pictures) in each language, which the programs open with F1:
# guide/zh_CN, guide/zh_TW and guide/en beside the programs in the build tree, as in the Windows
# folder (and beside the window tests), and under share/waypatch/guide when installed.
set(WAYPATCH_GUIDE_LANGUAGES zh_CN zh_TW en)
if(EXISTS "${PROJECT_SOURCE_DIR}/docs/zh_CN/README.md")
    set(guide_files)
    set(guide_copies)
    # Emptied first, so that a page or picture removed from the guide is gone from its copies too.
    set(guide_commands COMMAND "${CMAKE_COMMAND}" -E rm -rf "${CMAKE_BINARY_DIR}/guide" "${CMAKE_BINARY_DIR}/tests/ui/guide")
    foreach(language IN LISTS WAYPATCH_GUIDE_LANGUAGES)
        set(source "${PROJECT_SOURCE_DIR}/docs/${language}")
        file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/*")
        list(APPEND guide_files ${files})
        list(APPEND guide_copies "${CMAKE_BINARY_DIR}/guide/${language}/README.md")
        list(APPEND guide_commands
            COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "${CMAKE_BINARY_DIR}/guide/${language}"
            COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "${CMAKE_BINARY_DIR}/tests/ui/guide/${language}")
        if(NOT WIN32)
            install(DIRECTORY "${source}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/waypatch/guide/${language}"
                COMPONENT waypatch)
        endif()
    endforeach()
    add_custom_command(OUTPUT ${guide_copies} ${guide_commands} DEPENDS ${guide_files} VERBATIM)
    add_custom_target(waypatch_guide ALL DEPENDS ${guide_copies})
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Package.cmake")
