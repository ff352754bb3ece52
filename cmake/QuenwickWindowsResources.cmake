# quenwick_windows_resources(TARGET DESCRIPTION text [MANIFEST file.in]): gives a Windows program
# the project's icon, a version resource (product, version, copyright) and, when given, an
# application manifest. Does nothing on other systems.
set(QUENWICK_COPYRIGHT "Copyright © 2026 The Quenwick authors" CACHE STRING
    "The copyright line of the Windows version resources")

function(quenwick_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 RC "" "DESCRIPTION;MANIFEST" "")
    set(QUENWICK_RC_NAME "${target}")
    set(QUENWICK_RC_DESCRIPTION "${RC_DESCRIPTION}")
    set(QUENWICK_RC_COMPANY "The Quenwick authors")
    set(QUENWICK_RC_ICON "${PROJECT_SOURCE_DIR}/src/window/windows/quenwick.ico")
    set(QUENWICK_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    set(QUENWICK_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
    set(QUENWICK_RC_MANIFEST_LINE "")
    if(RC_MANIFEST)
        configure_file("${RC_MANIFEST}" "${out}.manifest" @ONLY)
        # Resource 1 of type 24 (RT_MANIFEST): the manifest the loader reads for an exe.
        set(QUENWICK_RC_MANIFEST_LINE "1 24 \"${out}.manifest\"")
    endif()
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in" "${out}.rc" @ONLY)
    target_sources(${target} PRIVATE "${out}.rc")
    # The resource compiler reads the icon and the manifest: a change to either rebuilds it.
    set_source_files_properties("${out}.rc" PROPERTIES OBJECT_DEPENDS "${QUENWICK_RC_ICON}")
endfunction()
