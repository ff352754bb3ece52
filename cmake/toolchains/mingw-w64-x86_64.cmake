# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# The libraries it finds are the ones that scripts/windows-deps.sh built into its prefix and, for
# the window, the Qt that scripts/windows-qt.sh built (QUENWICK_WINDOWS_QT_PREFIX). Qt itself is
# built with this file too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix flavour: std::thread and std::mutex need its winpthread threading model.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT QUENWICK_WINDOWS_DEPS_PREFIX)
    if(DEFINED ENV{QUENWICK_WINDOWS_DEPS_PREFIX})
        set(QUENWICK_WINDOWS_DEPS_PREFIX "$ENV{QUENWICK_WINDOWS_DEPS_PREFIX}")
    else()
        get_filename_component(QUENWICK_WINDOWS_DEPS_PREFIX
                               "${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps/prefix" ABSOLUTE)
    endif()
endif()
set(QUENWICK_WINDOWS_DEPS_PREFIX "${QUENWICK_WINDOWS_DEPS_PREFIX}" CACHE PATH
    "Where scripts/windows-deps.sh installed the Windows libraries")
set(QUENWICK_WINDOWS_QT_PREFIX "${QUENWICK_WINDOWS_QT_PREFIX}" CACHE PATH
    "Where scripts/windows-qt.sh installed Qt for Windows (empty: no window)")
# try_compile projects load this file again and need the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUENWICK_WINDOWS_DEPS_PREFIX
     QUENWICK_WINDOWS_QT_PREFIX)

# Headers and libraries come from the target's roots only; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH "${QUENWICK_WINDOWS_DEPS_PREFIX}" /usr/x86_64-w64-mingw32)
if(QUENWICK_WINDOWS_QT_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${QUENWICK_WINDOWS_QT_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows runs its code generators (moc, rcc, uic) from the build machine's own Qt, which
# is the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "The CMake packages of the build machine's Qt")
endif()

# The compiler's runtime (libstdc++, libgcc, winpthread) is linked as DLLs, which ship beside
# the programs: Qt's DLLs and the programs then share one C++ runtime.
