# cmake --install into a new prefix: the bundle in its folder there (the one hosts search) with
# the build's files, stripped, and the programs in bin/, nothing else; the stripped module,
# with the debug file the build kept put beside it, is symbolised again.
#   cmake -DBUILD_DIR=... -DVST3_DIR=<folder in the prefix> -DTOOLS=<names, ","> ...
#         -DADDR2LINE=... -P check_install.cmake   (and package_checks.cmake's variables)
include(${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
string(REPLACE "," ";" TOOLS "${TOOLS}")

make_scratch_folder(scratch)
set(prefix ${scratch}/prefix)
run(installed ${scratch} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

check_bundle(${prefix}/${VST3_DIR})

cmake_path(GET BUILD_BUNDLE FILENAME bundle_name)
files_under(${prefix} files)
list(FILTER files EXCLUDE REGEX "^${VST3_DIR}/${bundle_name}/")
set(expected ${TOOLS})
list(TRANSFORM expected PREPEND bin/)
list(SORT expected)
expect_equal("the installed files beside the bundle" "${files}" "${expected}")

# The address of the entry point GetPluginFactory in the module as loaded at its preferred base.
function(entry_point_address module out)
  get_filename_component(tool ${EXPORT_TOOL} NAME)
  if(tool MATCHES "objdump")
    run(dump . ${EXPORT_TOOL} -p ${module})
    string(REGEX MATCH "ImageBase[ \t]+([0-9a-fA-F]+)" found "${dump}")
    set(base ${CMAKE_MATCH_1})
    string(REGEX MATCH "\\[ *([0-9]+)\\] GetPluginFactory" found "${dump}")
    string(REGEX MATCH "\\[ *${CMAKE_MATCH_1}\\] \\+base\\[ *[0-9]+\\] ([0-9a-fA-F]+) Export RVA"
           found "${dump}")
    math(EXPR address "0x${base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
    set(${out} ${address} PARENT_SCOPE)
  else()
    run(symbols . ${EXPORT_TOOL} -D --defined-only ${module})
    string(REGEX MATCH "([0-9a-f]+) T GetPluginFactory" found "${symbols}")
    set(${out} 0x${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

set(module ${prefix}/${VST3_DIR}/${MODULE})
cmake_path(GET BUILD_BUNDLE PARENT_PATH build_folder)
set(debug_file ${build_folder}/${MODULE}.debug)
run(debug_sections . ${OBJDUMP} -h ${debug_file})
if(debug_sections MATCHES "\\.debug_info")
  cmake_path(GET module PARENT_PATH module_folder)
  file(COPY ${debug_file} DESTINATION ${module_folder})
  entry_point_address(${module} address)
  run(line ${scratch} ${ADDR2LINE} -f -e ${module} ${address})
  if(NOT line MATCHES "^GetPluginFactory\n[^\n]*vst3_module\\.cpp:[0-9]+")
    message(FATAL_ERROR
            "${address} in the stripped module with its debug file beside it is:\n${line}")
  endif()
else()
  message(STATUS "A build without debug information: nothing to symbolise")
endif()
file(REMOVE_RECURSE ${scratch})
