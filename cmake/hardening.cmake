# SPDX-License-Identifier: MIT
# Hardening for every target of ours: stack smashing and stack clashes caught, indirect branches marked for
# control-flow protection, libc calls checked against the sizes the compiler knows, every program a PIE whose
# relocations are read-only from the start. scripts/test-hardening looks for them on every compile line.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options(-fcf-protection)
endif()

# The checked libc calls need optimised code, and under the sanitizers they would catch, with less to say,
# the overflows that AddressSanitizer reports. Level 3 replaces whatever level the compiler defines by itself.
if(NOT HUSHFOLD_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()

add_link_options(LINKER:-z,relro,-z,now)
