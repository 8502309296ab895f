# The release archive as a user gets it: made by cpack, unpacked into a new folder, it holds one
# folder named after it with the bundle, the programs in tools/, INSTALL.txt and the notices;
# the bundle loads from there and the host starts from there with what lies beside it.
#   cmake -DCPACK=... -DCPACK_CONFIG=... -DARCHIVE=<file name> -DTOOLS=<names, ","> ...
#         -DNOTICES=<names, ","> -P check_archive.cmake   (and package_checks.cmake's variables)
include(${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
string(REPLACE "," ";" TOOLS "${TOOLS}")
string(REPLACE "," ";" NOTICES "${NOTICES}")

make_scratch_folder(scratch)
run(packed ${scratch} ${CPACK} --config ${CPACK_CONFIG} -B ${scratch}/packages)
if(NOT EXISTS ${scratch}/packages/${ARCHIVE})
  message(FATAL_ERROR "cpack made no ${ARCHIVE}:\n${packed}")
endif()
file(ARCHIVE_EXTRACT INPUT ${scratch}/packages/${ARCHIVE} DESTINATION ${scratch}/unpacked)

file(GLOB top RELATIVE ${scratch}/unpacked ${scratch}/unpacked/*)
string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" archive_folder ${ARCHIVE})
expect_equal("the archive's top folder" "${top}" "${archive_folder}")
set(unpacked ${scratch}/unpacked/${archive_folder})

check_bundle(${unpacked})

cmake_path(GET BUILD_BUNDLE FILENAME bundle_name)
files_under(${unpacked} files)
list(FILTER files EXCLUDE REGEX "^${bundle_name}/")
set(expected INSTALL.txt)
foreach(notice ${NOTICES})
  list(APPEND expected notices/${notice}.txt)
endforeach()
foreach(tool ${TOOLS})
  list(APPEND expected tools/${tool})
endforeach()
list(SORT expected)
expect_equal("the archive's files beside the bundle" "${files}" "${expected}")
foreach(text ${expected})
  file(SIZE ${unpacked}/${text} size)
  if(text MATCHES "\\.txt$" AND size LESS 500)
    message(FATAL_ERROR "${text} holds only ${size} bytes")
  endif()
endforeach()

# Started from a folder of its own, so that only what lies beside it can serve its DLLs.
list(GET TOOLS 0 host)
run(help ${scratch} ${EMULATOR} ${unpacked}/tools/${host} --help)
file(REMOVE_RECURSE ${scratch})
