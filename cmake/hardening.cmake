# SPDX-License-Identifier: MIT
# Hardening for every target of ours: stack smashing and stack clashes caught, indirect branches marked for
# control-flow protection, libc calls checked against the sizes the compiler knows, every program a PIE whose
# relocations are read-only from the start. scripts/test-hardening looks for them on every compile line.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
# Control-flow protection is each architecture's own: x86's IBT and shadow stack marks, AArch64's BTI and PAC.
include(CheckCXXCompilerFlag)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    check_cxx_compiler_flag(-fcf-protection HUSHFOLD_HAS_CF_PROTECTION)
    if(HUSHFOLD_HAS_CF_PROTECTION)
        add_compile_options(-fcf-protection)
    endif()
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    check_cxx_compiler_flag(-mbranch-protection=standard HUSHFOLD_HAS_BRANCH_PROTECTION)
    if(HUSHFOLD_HAS_BRANCH_PROTECTION)
        add_compile_options(-mbranch-protection=standard)
    endif()
endif()

# The checked libc calls need optimised code, and under the sanitizers they would catch, with less to say,
# the overflows that AddressSanitizer reports. Level 3 replaces whatever level the compiler defines by itself.
if(NOT HUSHFOLD_SANITIZE)
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()

add_link_options(LINKER:-z,relro,-z,now)
