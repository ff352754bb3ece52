# Installs beside the programs exactly the DLLs that they and their plugins load (at install
# time, after the binaries: QUENWICK_DEPLOY_BINARIES, QUENWICK_DEPLOY_DIRECTORIES, QUENWICK_OBJDUMP
# and QUENWICK_STRIP are set before this script runs).
#
# A DLL found in the given folders (Qt's, the compiler's) is copied; one found nowhere must be
# part of Windows. Anything else fails the install, so that a package never lacks a DLL nor takes
# one from the build machine that must not ship (Wine's, for one).

# The DLLs that every Windows since 7 has, and the API sets that stand for parts of them.
cmake_policy(VERSION 3.25)

set(windows_dlls
    advapi32.dll authz.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll d3d12.dll
    d3d9.dll dwmapi.dll dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll
    netapi32.dll ntdll.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll setupapi.dll shcore.dll
    shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
    winspool.drv ws2_32.dll wtsapi32.dll)

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${QUENWICK_OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
     EXECUTABLES ${QUENWICK_DEPLOY_BINARIES}
     DIRECTORIES ${QUENWICK_DEPLOY_DIRECTORIES}
     PRE_EXCLUDE_REGEXES "^api-ms-win-" "^ext-ms-"
     RESOLVED_DEPENDENCIES_VAR found
     UNRESOLVED_DEPENDENCIES_VAR unresolved)

# CMake looks for the lower-case names that Windows would match; on a build machine whose files
# are named case by case (Qt6Core.dll), they are looked for here again.
set(in_folders "")
foreach(folder IN LISTS QUENWICK_DEPLOY_DIRECTORIES)
    file(GLOB dlls "${folder}/*.dll")
    list(APPEND in_folders ${dlls})
endforeach()
set(foreign "")
foreach(dll IN LISTS unresolved)
    string(TOLOWER "${dll}" name)
    if(name IN_LIST windows_dlls)
        continue()
    endif()
    set(match "")
    foreach(candidate IN LISTS in_folders)
        get_filename_component(candidate_name "${candidate}" NAME)
        string(TOLOWER "${candidate_name}" candidate_name)
        if(candidate_name STREQUAL name)
            set(match "${candidate}")
            break()
        endif()
    endforeach()
    if(match)
        list(APPEND found "${match}")
    else()
        list(APPEND foreign "${dll}")
    endif()
endforeach()
if(foreign)
    message(FATAL_ERROR "The programs load DLLs that are neither shipped nor part of Windows: ${foreign}")
endif()
foreach(dll IN LISTS found)
    # Found in one of our folders, never a system DLL of the build machine's Windows layer.
    string(TOLOWER "${dll}" path)
    get_filename_component(name "${path}" NAME)
    if(name IN_LIST windows_dlls)
        message(FATAL_ERROR "A system DLL was found in a build folder: ${dll}")
    endif()
    file(INSTALL "${dll}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
    if(CMAKE_INSTALL_DO_STRIP)
        get_filename_component(file_name "${dll}" NAME)
        execute_process(COMMAND "${QUENWICK_STRIP}" --strip-unneeded
                                "${CMAKE_INSTALL_PREFIX}/${file_name}"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
