# merovox_add_fuzz_target(<target> TEST <name> SOURCES ... [INCLUDE_DIRECTORIES ...] [LIBRARIES ...]
#                         [CORPUS <folder>])
#
# A libFuzzer program <target>-libfuzzer built from <SOURCES>, and a bounded run of it in the suite. libFuzzer
# needs clang (-fsanitize=fuzzer) while the rest of the project may build with GCC, so the program is compiled
# with clang directly from the sources it needs, with AddressSanitizer and UndefinedBehaviorSanitizer, against
# Qt Core and the LIBRARIES (files or -l flags). The test <name> runs it for 20 s over the seed corpus in
# CORPUS (by default the calling folder's corpus/); new inputs go to a scratch folder, so the seed corpus stays
# as it is. Without clang the target and its test are left out.
find_program(MEROVOX_CLANGXX NAMES clang++ clang++-14)

function(merovox_add_fuzz_target target)
    cmake_parse_arguments(ARG "" "TEST;CORPUS" "SOURCES;INCLUDE_DIRECTORIES;LIBRARIES" ${ARGN})
    if(NOT MEROVOX_CLANGXX)
        message(STATUS "clang++ not found: the fuzz target ${target} is not built")
        return()
    endif()

    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${target}-libfuzzer)
    if(NOT ARG_CORPUS)
        set(ARG_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    endif()
    list(TRANSFORM ARG_INCLUDE_DIRECTORIES PREPEND "-I")
    add_custom_command(
        OUTPUT ${fuzzer}
        COMMAND ${MEROVOX_CLANGXX} -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined
                "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
                ${ARG_INCLUDE_DIRECTORIES} ${ARG_SOURCES} $<TARGET_LINKER_FILE:Qt6::Core> ${ARG_LIBRARIES}
                -o ${fuzzer}
        DEPENDS ${ARG_SOURCES}
        COMMAND_EXPAND_LISTS
        COMMENT "Building the fuzz target ${target} with clang"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${fuzzer})

    add_test(NAME ${ARG_TEST}
             COMMAND bash -c [[work=$(mktemp -d) && "$0" -max_total_time=20 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 "$work" "$1"; status=$?; rm -rf "$work"; exit $status]]
                     ${fuzzer} ${ARG_CORPUS})
    set_tests_properties(${ARG_TEST} PROPERTIES LABELS fuzz TIMEOUT 90
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endfunction()
