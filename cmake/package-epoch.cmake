# SPDX-License-Identifier: MIT
# Read by cpack before it packages. CPack gives every file in the package, and the package's own members, the
# time in SOURCE_DATE_EPOCH and leaves the time out of its gzip headers; when that is unset, it is the date of
# the commit built, so that the same commit packages the same wherever and whenever. Outside a git checkout
# the times stay the build's own unless the packager sets it.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_HUSHFOLD_SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
endif()
