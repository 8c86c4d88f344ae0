# Builds every JUCE module from a patched copy of the installed modules.
#
# JUCE's package config defines its module targets (juce::juce_core and the others, the plug-in
# wrappers among them) on the installed modules folder. zarn_use_patched_juce_modules copies that
# folder into the build tree, applies the diffs of a folder to the copy in file-name order, and then
# points the sources and include paths of those targets at the copy, so the plug-in, the hosting
# library, the tests and the tools all compile the patched modules. The installed modules are only
# read. A diff that does not apply cleanly (another JUCE version) stops the configure: the build is
# never made from unpatched modules.
#
# The copy is remade when a diff, the JUCE version or this file changes. Files whose bytes do not
# change keep their time stamps, so a new diff rebuilds only what includes the files it touches.
#
# JUCE reads each module's declaration block (dependencies, system packages) from the installed
# header while it defines the targets, so a diff must not change a declaration block.

# Copies `installed` to `staging` and applies each diff there, checking it first so that a diff
# that does not apply leaves nothing half-patched behind.
function(_zarn_patch_juce_copy installed staging patches)
    find_program(ZARN_PATCH_PROGRAM patch)
    if(NOT ZARN_PATCH_PROGRAM)
        message(FATAL_ERROR "The JUCE diffs need the 'patch' program (Debian package 'patch').")
    endif()

    file(REMOVE_RECURSE "${staging}")
    file(MAKE_DIRECTORY "${staging}")
    file(COPY "${installed}/" DESTINATION "${staging}")

    foreach(diff IN LISTS patches)
        get_filename_component(name "${diff}" NAME)
        foreach(pass check apply)
            set(dry_run "")
            if(pass STREQUAL "check")
                set(dry_run --dry-run)
            endif()
            # No fuzz and no reversed patches: a diff applies exactly as written or not at all.
            execute_process(
                COMMAND "${ZARN_PATCH_PROGRAM}" ${dry_run} --silent --batch --forward --fuzz=0 --strip=1
                        --no-backup-if-mismatch --reject-file=- --directory "${staging}" --input "${diff}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE "${staging}")
                message(FATAL_ERROR
                    "The JUCE diff ${name} does not apply to JUCE ${JUCE_VERSION} in ${installed}. "
                    "Its fault would stay in the build, so configuring stops here. "
                    "Remake the diff for this JUCE version, or remove it if this version fixes the fault.\n"
                    "patch said:\n${output}")
            endif()
        endforeach()
    endforeach()
endfunction()

# Makes `destination` hold exactly the files of `staging`, rewriting only the files that differ.
function(_zarn_sync_juce_copy staging destination)
    file(GLOB_RECURSE wanted LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
    file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE "${destination}" "${destination}/*")

    set(stale ${present})
    if(wanted)
        list(REMOVE_ITEM stale ${wanted})
    endif()
    list(TRANSFORM stale PREPEND "${destination}/")
    if(stale)
        file(REMOVE ${stale})
    endif()

    set(folders ${wanted})
    list(FILTER folders INCLUDE REGEX "/")
    list(TRANSFORM folders REPLACE "/[^/]*$" "")
    list(REMOVE_DUPLICATES folders)
    list(TRANSFORM folders PREPEND "${destination}/")
    file(MAKE_DIRECTORY "${destination}" ${folders})

    foreach(file IN LISTS wanted)
        file(COPY_FILE "${staging}/${file}" "${destination}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
endfunction()

# zarn_use_patched_juce_modules(PATCHES_DIR dir)
# Call right after find_package(JUCE), in the same folder. Applies every *.diff of `dir` (paths
# relative to the modules folder, as `patch -p1` reads them) to a copy of JUCE_MODULES_DIR in
# <build>/juce/modules and moves JUCE's targets onto that copy; JUCE_MODULES_DIR then names the copy.
function(zarn_use_patched_juce_modules)
    cmake_parse_arguments(ARG "" "PATCHES_DIR" "" ${ARGN})

    set(installed "${JUCE_MODULES_DIR}")
    if(NOT IS_DIRECTORY "${installed}/juce_core")
        message(FATAL_ERROR "No JUCE modules at '${installed}' (JUCE_MODULES_DIR): call this after find_package(JUCE).")
    endif()

    set(root "${CMAKE_BINARY_DIR}/juce")
    set(patched "${root}/modules")
    set(stamp_file "${root}/modules.stamp")

    file(GLOB patches CONFIGURE_DEPENDS "${ARG_PATCHES_DIR}/*.diff")
    list(SORT patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches} "${JUCE_CONFIG}")

    # What the copy is made from: when any of it changes, the copy is remade.
    file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" hash)
    set(stamp "JUCE ${JUCE_VERSION} at ${installed}\n${hash}  ${CMAKE_CURRENT_FUNCTION_LIST_FILE}\n")
    foreach(diff IN LISTS patches)
        file(SHA256 "${diff}" hash)
        string(APPEND stamp "${hash}  ${diff}\n")
    endforeach()

    set(previous "")
    if(EXISTS "${stamp_file}" AND IS_DIRECTORY "${patched}")
        file(READ "${stamp_file}" previous)
    endif()

    if(NOT previous STREQUAL stamp)
        list(LENGTH patches count)
        message(STATUS "Patching a copy of JUCE ${JUCE_VERSION}'s modules with ${count} diff(s) into ${patched}")
        file(REMOVE "${stamp_file}")
        _zarn_patch_juce_copy("${installed}" "${root}/staging" "${patches}")
        _zarn_sync_juce_copy("${root}/staging" "${patched}")
        file(REMOVE_RECURSE "${root}/staging")
        file(WRITE "${stamp_file}" "${stamp}")
    endif()

    # The properties of JUCE's targets that can name files of the modules folder.
    set(properties
        SOURCES INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
        INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_DIRECTORIES
        INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS INTERFACE_PRECOMPILE_HEADERS
        INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS INTERFACE_JUCE_MODULE_PATH)

    get_property(targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        foreach(property IN LISTS properties)
            get_property(value TARGET ${target} PROPERTY ${property})
            string(FIND "${value}" "${installed}" at)
            if(NOT at EQUAL -1)
                string(REPLACE "${installed}" "${patched}" value "${value}")
                set_property(TARGET ${target} PROPERTY ${property} "${value}")
            endif()
        endforeach()
    endforeach()

    # The installed folder, for checks that no compile reads it.
    set(ZARN_JUCE_INSTALLED_MODULES_DIR "${installed}" CACHE INTERNAL "The installed JUCE modules the patched copy is made from")
    set(JUCE_MODULES_DIR "${patched}" PARENT_SCOPE)
endfunction()
