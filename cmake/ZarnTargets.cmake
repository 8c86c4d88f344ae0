# The plug-in's shared code: one static library that holds every JUCE module of the plug-in and all
# of the project's own code. The VST3 module and every test link this one library, so no JUCE
# module is compiled twice into one binary.
juce_add_plugin(KorvaneZarn
    PRODUCT_NAME "KORVANE ZARN"
    PLUGIN_NAME "KORVANE ZARN"
    DESCRIPTION "KORVANE ZARN"
    COMPANY_NAME "KORVANE ZIDUZUV"
    COMPANY_WEBSITE "${KORVANE_SITE_ADDRESS}/"
    COMPANY_EMAIL ""
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Mrth
    PLUGIN_CODE MrZn
    FORMATS VST3
    VST3_CATEGORIES Fx Distortion
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_compile_definitions(KorvaneZarn
    PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_WEB_BROWSER=0
        # juce::URL goes through libcurl on Linux and through WinINet on Windows.
        JUCE_USE_CURL=$<NOT:$<PLATFORM_ID:Windows>>
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        KORVANE_SITE_ADDRESS="${KORVANE_SITE_ADDRESS}")

target_link_libraries(KorvaneZarn
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_basics
        juce::juce_data_structures
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The engine's arithmetic is specified operation by operation; fused multiply-add would change it.
target_compile_options(KorvaneZarn PUBLIC -ffp-contract=off)

target_include_directories(KorvaneZarn PUBLIC ${PROJECT_SOURCE_DIR})

# Targets that link the shared code (tests, fuzzers, benchmarks) see the JUCE module headers the
# same way the VST3 wrapper does.
add_library(zarn_shared INTERFACE)
target_link_libraries(zarn_shared INTERFACE KorvaneZarn)
target_include_directories(zarn_shared INTERFACE $<TARGET_PROPERTY:KorvaneZarn,INCLUDE_DIRECTORIES>)

# Adds the sources of one subsystem folder to the shared code.
function(zarn_add_subsystem_sources)
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    target_sources(KorvaneZarn PRIVATE ${sources})
endfunction()

# A second static library of JUCE modules for the project's own hosting code (the headless host and
# the tests that load the built bundle); it hosts VST3 and never links the plug-in's shared code.
function(zarn_add_hosting_library)
    if(TARGET zarn_hosting)
        return()
    endif()
    add_library(zarn_hosting STATIC)
    target_link_libraries(zarn_hosting
        PRIVATE
            juce::juce_audio_processors
            juce::juce_audio_formats
            juce::juce_audio_utils
            juce::juce_dsp
            juce::juce_gui_basics
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)
    target_compile_definitions(zarn_hosting
        PUBLIC
            JUCE_PLUGINHOST_VST3=1
            JUCE_STANDALONE_APPLICATION=1
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            # JUCE's host learns a plug-in's new latency through its message loop, which the host
            # pumps with MessageManager::runDispatchLoopUntil.
            JUCE_MODAL_LOOPS_PERMITTED=1
        INTERFACE
            $<TARGET_PROPERTY:zarn_hosting,COMPILE_DEFINITIONS>)
    target_include_directories(zarn_hosting
        INTERFACE $<TARGET_PROPERTY:zarn_hosting,INCLUDE_DIRECTORIES>)
    # Debian's juce_graphics decodes images with the system's libpng and libjpeg.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(zarn_hosting PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt of its own.
function(zarn_add_subdirectories)
    file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
    foreach(dir IN LISTS children)
        if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
            add_subdirectory("${dir}")
        endif()
    endforeach()
endfunction()
