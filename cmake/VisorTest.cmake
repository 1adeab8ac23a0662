# SPDX-License-Identifier: MIT
# visor_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [MODEM_LINES] [X_SERVER] [TIMEOUT <s>])
# One Qt Test executable per subsystem, run by ctest headless. MODEM_LINES
# preloads the line kit's modem-line library (Linux), so that the test's
# pseudo-terminals can be given modem lines: ctest preloads it, and a test
# started by hand starts itself again with it (linekit/modemlines_restart.cpp).
# X_SERVER runs the test under an Xvfb of its own (tools/xvfb.sh).
function(visor_add_test name)
    cmake_parse_arguments(ARG "MODEM_LINES;X_SERVER" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    if(ARG_X_SERVER)
        # Under an Xvfb of its own, whose display is the test's DISPLAY.
        add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/xvfb.sh $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen")
    if(ARG_MODEM_LINES AND VISOR_LINUX)
        add_dependencies(${name} modemlines)
        target_link_libraries(${name} PRIVATE modemlinesrestart)
        list(APPEND environment "LD_PRELOAD=$<TARGET_FILE:modemlines>")
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment}"
        TIMEOUT ${ARG_TIMEOUT})
endfunction()
