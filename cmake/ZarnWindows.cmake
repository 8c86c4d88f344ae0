# What the Windows build adds to the shared code: the static image libraries that Debian's JUCE
# modules decode PNG and JPEG with (zlib from Debian's MinGW package, libpng and libjpeg built by
# tools/windows/build-image-libs.sh into ZARN_WINDOWS_DEPS_PREFIX), and the module's own definition
# of Component::createNewPeer, which JUCE's Windows windowing code includes in place of its own
# (patches/juce/0010-windows-peer-definition-hook.diff).
set(ZARN_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix holding the static libpng and libjpeg for MinGW")

set(zarn_mingw_root "/usr/x86_64-w64-mingw32")
set(zarn_image_archives
    "${ZARN_WINDOWS_DEPS_PREFIX}/lib/libpng16.a"
    "${ZARN_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a"
    "${zarn_mingw_root}/lib/libz.a")
foreach(path IN LISTS zarn_image_archives ITEMS "${ZARN_WINDOWS_DEPS_PREFIX}/include/png.h"
        "${ZARN_WINDOWS_DEPS_PREFIX}/include/jpeglib.h" "${zarn_mingw_root}/include/zlib.h")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "The Windows build needs ${path}: run tools/build-windows.sh, which builds "
                            "the static image libraries and passes ZARN_WINDOWS_DEPS_PREFIX.")
    endif()
endforeach()

# Every JUCE consumer that compiles juce_graphics (the shared code and the hosting library) links them.
add_library(zarn_windows_image_libs INTERFACE)
target_include_directories(zarn_windows_image_libs SYSTEM INTERFACE "${ZARN_WINDOWS_DEPS_PREFIX}/include")
target_link_libraries(zarn_windows_image_libs INTERFACE ${zarn_image_archives})
target_link_libraries(juce_graphics INTERFACE zarn_windows_image_libs)

target_compile_definitions(KorvaneZarn PRIVATE
    JUCE_CREATE_NEW_PEER_DEFINITION="editor/NativeWindowPeerDefinition.inl")
