# What the Linux and the Windows test programs have in common (tests/CMakeLists.txt and
# tests/windows/CMakeLists.txt each wrap it with their own environment and properties).
include(GoogleTest)

# zarn_add_gtest_program(NAME name SOURCES ... [LINK ...] [LABELS ...] [ENVIRONMENT VAR=value ...]
#                        [FIXTURES ...] [TIMEOUT seconds] [DISCOVERY_TIMEOUT seconds] [HOSTING] [SERIAL])
# A GoogleTest executable whose cases are registered with CTest one by one, each with the labels,
# the environment, the fixtures it requires and the time-out given. Without HOSTING the executable
# links the plug-in's shared code; with HOSTING the VST3-hosting library. Each label is also a
# target zarn_<label>_tests that builds its executables. SERIAL runs each case alone.
# DISCOVERY_TIMEOUT bounds the listing of the cases (60 s unless given).
function(zarn_add_gtest_program)
    cmake_parse_arguments(ARG "HOSTING;SERIAL" "NAME;TIMEOUT;DISCOVERY_TIMEOUT"
                          "SOURCES;LINK;LABELS;ENVIRONMENT;FIXTURES" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    if(ARG_HOSTING)
        zarn_add_hosting_library()
        target_link_libraries(${ARG_NAME} PRIVATE zarn_hosting)
    else()
        target_link_libraries(${ARG_NAME} PRIVATE zarn_shared)
    endif()
    target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest ${ARG_LINK})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(label IN LISTS ARG_LABELS)
        if(NOT TARGET zarn_${label}_tests)
            add_custom_target(zarn_${label}_tests)
        endif()
        add_dependencies(zarn_${label}_tests ${ARG_NAME})
    endforeach()
    if(NOT ARG_DISCOVERY_TIMEOUT)
        set(ARG_DISCOVERY_TIMEOUT 60)
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
        TEST_LIST ${ARG_NAME}_TESTS)
    # The discovery's PROPERTIES option flattens list values (several labels, several variables),
    # so the properties are set by an include file of our own, read after the discovery's.
    set(properties "    LABELS [==[${ARG_LABELS}]==]\n    RUN_SERIAL ${ARG_SERIAL}\n")
    if(ARG_TIMEOUT)
        string(APPEND properties "    TIMEOUT ${ARG_TIMEOUT}\n")
    endif()
    if(ARG_FIXTURES)
        string(APPEND properties "    FIXTURES_REQUIRED [==[${ARG_FIXTURES}]==]\n")
    endif()
    set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_properties.cmake")
    file(WRITE "${properties_file}"
        "if(DEFINED ${ARG_NAME}_TESTS)\n"
        "  set_tests_properties(\${${ARG_NAME}_TESTS} PROPERTIES\n"
        "${properties}"
        "    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()
