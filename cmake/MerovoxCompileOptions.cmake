# Warnings for our own targets (third-party headers are included as system headers).
add_library(merovox_warnings INTERFACE)
target_compile_options(merovox_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
target_include_directories(merovox_warnings INTERFACE ${CMAKE_BINARY_DIR}/generated)

if(MEROVOX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
