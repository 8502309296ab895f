# Run by the install step: installs a stripped copy of a built module or program that links to
# the debug file the build kept beside the original (cmake/debug_files.cmake).
#   STAVEMARK_INSTALL_SOURCE  the built file
#   STAVEMARK_INSTALL_FOLDER  the folder to install it in, absolute or relative to the prefix
#   STAVEMARK_OBJCOPY         the target's objcopy; empty where the build keeps no debug file
cmake_path(ABSOLUTE_PATH STAVEMARK_INSTALL_FOLDER BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE folder)
cmake_path(GET STAVEMARK_INSTALL_SOURCE FILENAME name)
set(installed "$ENV{DESTDIR}${folder}/${name}")
message(STATUS "Installing stripped: ${installed}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
if(STAVEMARK_OBJCOPY)
  execute_process(
    COMMAND "${STAVEMARK_OBJCOPY}" --strip-all
            "--add-gnu-debuglink=${STAVEMARK_INSTALL_SOURCE}.debug"
            "${STAVEMARK_INSTALL_SOURCE}" "${installed}"
    COMMAND_ERROR_IS_FATAL ANY)
else()
  file(COPY_FILE "${STAVEMARK_INSTALL_SOURCE}" "${installed}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
