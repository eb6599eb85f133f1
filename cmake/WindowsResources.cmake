# SPDX-License-Identifier: Apache-2.0
# Windows resources of both programs, from the one template res/waypatch.rc.in: the icon, and the
# version resource Explorer's Details tab and the Task Manager show (description, product, version
# from the project's, company, copyright).
if(NOT WIN32)
    return()
endif()

function(waypatch_windows_resources target description)
    if(NOT TARGET ${target})
        return()
    endif()
    set(WAYPATCH_RC_NAME ${target})
    set(WAYPATCH_RC_DESCRIPTION "${description}")
    set(WAYPATCH_RC_ICON "${PROJECT_SOURCE_DIR}/res/waypatch.ico")
    # FILEVERSION takes four numbers.
    set(numbers ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
    list(TRANSFORM numbers REPLACE "^$" "0")
    string(JOIN "," WAYPATCH_RC_VERSION ${numbers})
    set(rc "${CMAKE_BINARY_DIR}/resources/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/res/waypatch.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    # windres reports no dependencies: a new icon must still rebuild the resource.
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${WAYPATCH_RC_ICON}")
endfunction()

waypatch_windows_resources(waypatch "GPS行车安全警示器升级工具")
waypatch_windows_resources(waypatch-cli "GPS行车安全警示器升级工具（命令行）")
