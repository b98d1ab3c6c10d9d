# SPDX-License-Identifier: MIT
# Run by CPack on the staged files: Debian ships the manual page and its own changelog compressed, here without
# the file's name and time in the gzip header, so that the package stays the same from build to build. The
# changelog's mode is set, not taken from the checkout, whose umask it would carry.
set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
file(COPY "${CPACK_HUSHFOLD_CHANGELOG}" DESTINATION "${share}/doc/hushfold"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(file man/man1/hushfold.1 doc/hushfold/changelog)
    execute_process(COMMAND gzip -9nf "${share}/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
