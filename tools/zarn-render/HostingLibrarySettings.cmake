# Settings of the VST3-hosting library that the headless host and the host tests both need.
include_guard(GLOBAL)

zarn_add_hosting_library()

# JUCE's host learns a plug-in's new latency through its message loop, which the host pumps with
# MessageManager::runDispatchLoopUntil.
target_compile_definitions(zarn_hosting PUBLIC JUCE_MODAL_LOOPS_PERMITTED=1)

# Debian's juce_graphics decodes images with the system's libpng and libjpeg.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(zarn_hosting PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
