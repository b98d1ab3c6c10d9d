# SPDX-License-Identifier: MIT
# The sources of the primitives layer and of the codec, for the main build and for the fuzz build.
# Secret memory, shared by every layer: the one wipe and the one allocator of locked pages.
set(SECRET_SOURCES
    secret/locked_pages.cpp)
set(VELTRIX_SOURCES
    cryptolib/base64.cpp
    cryptolib/blowfish.cpp
    cryptolib/md5.cpp
    cryptolib/random.cpp
    cryptolib/wipe.cpp
    cryptolib/scratch_wipe.cpp
    cryptolib/zlib.cpp
    cryptolib/gcrypt_init.cpp)
set(CODEC_SOURCES
    codec/code_page.cpp
    codec/crc24.cpp
    codec/derive_key.cpp
    codec/integers.cpp
    codec/base64.cpp
    codec/huge_pages.cpp
    codec/encrypt.cpp
    codec/decrypt.cpp)
get_filename_component(_hushfold_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
list(TRANSFORM SECRET_SOURCES PREPEND ${_hushfold_root}/)
list(TRANSFORM VELTRIX_SOURCES PREPEND ${_hushfold_root}/)
list(TRANSFORM CODEC_SOURCES PREPEND ${_hushfold_root}/)
