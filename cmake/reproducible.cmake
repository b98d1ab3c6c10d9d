# SPDX-License-Identifier: MIT
# Folder names stay out of what is built, so that the same commit builds the same program wherever it lies:
# __FILE__ and debug data name files from the top of the tree and of the build folder. The build folder's map
# comes last, since the build folder may lie inside the tree and gcc takes the last map that matches.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
