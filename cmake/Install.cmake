# `cmake --install`: the programs, and the desktop entry and icon a Linux desktop looks for.
include(GNUInstallDirs)

foreach(program waypatch waypatch-cli waypatch-devsim)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    endif()
endforeach()

if(TARGET waypatch AND UNIX AND NOT APPLE)
    install(FILES "${PROJECT_SOURCE_DIR}/res/waypatch.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    foreach(size 16 32 48 128 256)
        install(FILES "${PROJECT_SOURCE_DIR}/res/waypatch-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME waypatch.png)
    endforeach()
endif()
