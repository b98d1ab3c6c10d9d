# SPDX-License-Identifier: MIT
# The Debian package, built by "cpack -G DEB" (scripts/package) as hushfold_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hushfold)
set(CPACK_PACKAGE_VENDOR "The Hushfold developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt a text with a password into an armoured block")
set(CPACK_PACKAGE_DESCRIPTION [[
Hushfold turns a text and a password into an ASCII-armoured ciphertext
that can be pasted into a mail or a chat, and turns such a block back
into the text, finding it anywhere inside a whole pasted mail.

It is a small Qt 6 program with one window: a plaintext box, a
ciphertext box, a password box and buttons to encrypt, decrypt and
clear them. Nothing is saved. The encryption carries no authentication
and derives its key cheaply, so only a long, unguessable password
protects a message.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# cpack builds the "all" target before it installs, one job at a time, tests and benchmarks included, minutes of
# work for nothing it packages. scripts/package builds the program, in parallel, before it calls cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_STRIP_FILES ON)
# Folders as Debian has them, whatever the packager's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-docs.cmake)
set(CPACK_HUSHFOLD_CHANGELOG ${PROJECT_SOURCE_DIR}/desktop/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-epoch.cmake)
set(CPACK_HUSHFOLD_SOURCE_DIR ${PROJECT_SOURCE_DIR})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A placeholder on a domain that cannot exist (RFC 6761), until the project has an address of its own.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Hushfold developers <maintainers@hushfold.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the libraries that dpkg-shlibdeps finds in the binary, and the font the window's metrics rely on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# Native Wayland; without it Qt falls back to X11 (XWayland), so the program still runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)
