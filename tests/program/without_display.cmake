# SPDX-License-Identifier: MIT
# Runs the program with no display to open: it must print one line on standard error that says so, print
# nothing else, and exit with status 1. A fresh runtime folder keeps a compositor's default socket out of
# reach.
#   cmake -DPROGRAM=path/to/hushfold -DRUNTIME=empty/folder -P without_display.cmake
file(REMOVE_RECURSE "${RUNTIME}")
file(MAKE_DIRECTORY "${RUNTIME}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
            --unset=XDG_SESSION_TYPE XDG_RUNTIME_DIR=${RUNTIME} ${PROGRAM}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 60)
file(REMOVE_RECURSE "${RUNTIME}")

if(NOT status STREQUAL "1")
    message(FATAL_ERROR "exit status ${status}, not 1; standard error: ${err}")
endif()
if(NOT out STREQUAL "")
    message(FATAL_ERROR "standard output is not empty: ${out}")
endif()
if(NOT err MATCHES "^[^\n]*no display could be opened[^\n]*\n$")
    message(FATAL_ERROR "standard error is not the one line that says no display could be opened: ${err}")
endif()
