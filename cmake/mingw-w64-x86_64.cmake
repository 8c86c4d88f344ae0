# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so std::thread and
# std::mutex work). The C and C++ runtimes and winpthread are linked statically: the built module
# and programs need no MinGW DLL beside them, only the system's own DLLs.
#
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DZARN_WINDOWS_DEPS_PREFIX=<prefix with static libpng and libjpeg>
#
# JUCE's CMake runs juceaide, a build-time tool, while it configures and builds: Debian's JUCE
# package imports its prebuilt host juceaide, which the cross build uses as it is.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZARN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZARN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARN_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW tree (and the static image libraries' prefix); programs
# run on the build machine; JUCE's package config is the host's own.
set(CMAKE_FIND_ROOT_PATH /usr/${ZARN_MINGW_TRIPLE} ${ZARN_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARN_WINDOWS_DEPS_PREFIX)

# Release binaries leave out their symbol tables.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()
