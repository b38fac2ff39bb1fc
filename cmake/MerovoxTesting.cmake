# merovox_add_test(<name> LABEL <layer> TIMEOUT <seconds> SOURCES ... [LIBRARIES ...] [ARGS ...] [ENVIRONMENT ...])
#
# One test program registered with CTest under its layer's label. Tests run inside scripts/test-env, which
# gives them a private HOME, an X server, a D-Bus session with a Secret Service and PulseAudio.
function(merovox_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBRARIES;ARGS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES} merovox_warnings)
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
    if(ARG_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
endfunction()
