# SPDX-License-Identifier: MIT
# Warnings for the project's own targets, with GCC and Clang alike. CI turns
# them into errors (VISOR_WERROR, set by build.sh when CI is set).
option(VISOR_WERROR "Treat compiler warnings as errors" OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
    if(VISOR_WERROR)
        add_compile_options(-Werror)
    endif()
endif()
