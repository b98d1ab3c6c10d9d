# SPDX-License-Identifier: MIT
# Run by CPack on the staged files: Debian ships the manual page and its own changelog compressed.
set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
file(COPY_FILE "${CPACK_HUSHFOLD_CHANGELOG}" "${share}/doc/hushfold/changelog")
foreach(file man/man1/hushfold.1 doc/hushfold/changelog)
    execute_process(COMMAND gzip -9nf "${share}/${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
