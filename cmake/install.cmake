# cmake --install: the VST 3 bundle folder where hosts look for plug-ins (component `vst3`), and
# the offline host and the editor pipe in <prefix>/bin (component `tools`). Modules and programs
# are installed stripped; the AAX builds are not installed (no AAX host loads them).
if(WIN32)
  set(default_vst3_folder VST3)  # the layout of C:\Program Files\Common Files\VST3
else()
  set(default_vst3_folder lib/vst3)  # /usr/local/lib/vst3 and /usr/lib/vst3 are searched
endif()
set(STAVEMARK_VST3_INSTALL_DIR ${default_vst3_folder} CACHE STRING
    "Folder the VST 3 bundle installs in: relative to the prefix, or absolute (~/.vst3)")

set(debug_file_objcopy "")
if(CMAKE_OBJCOPY AND NOT APPLE)
  set(debug_file_objcopy ${CMAKE_OBJCOPY})
endif()

# stavemark_install_stripped(<target> <folder> <component> [EXCLUDE_FROM_ALL]): the target's
# file, stripped, into the folder (cmake/install_stripped.cmake).
function(stavemark_install_stripped target folder component)
  install(CODE "
    set(STAVEMARK_INSTALL_SOURCE [[$<TARGET_FILE:${target}>]])
    set(STAVEMARK_INSTALL_FOLDER [[${folder}]])
    set(STAVEMARK_OBJCOPY [[${debug_file_objcopy}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/install_stripped.cmake]])"
    COMPONENT ${component} ${ARGN})
endfunction()

# stavemark_install_deliverables(<bundle folder> <tools folder> <bundle component>
#                                <tools component> [EXCLUDE_FROM_ALL]): the bundle folder as the
# build made it (Contents/Resources with it) but for the debug file, its module stripped; the
# programs stripped, with the DLLs they need.
function(stavemark_install_deliverables vst3_folder tools_folder vst3_component tools_component)
  get_target_property(module_name BrimelStavemark.vst3 OUTPUT_NAME)
  get_target_property(module_suffix BrimelStavemark.vst3 SUFFIX)
  # By its path: on Windows the module has the bundle folder's own name.
  string(REPLACE "." "\\." module_path
         "/Contents/${STAVEMARK_VST3_BINARY_FOLDER}/${module_name}${module_suffix}$")
  install(DIRECTORY ${STAVEMARK_VST3_BUNDLE} DESTINATION ${vst3_folder}
          COMPONENT ${vst3_component} ${ARGN}
          PATTERN "*.debug" EXCLUDE
          REGEX "${module_path}" EXCLUDE)
  cmake_path(GET STAVEMARK_VST3_BUNDLE FILENAME bundle_name)
  stavemark_install_stripped(BrimelStavemark.vst3
    ${vst3_folder}/${bundle_name}/Contents/${STAVEMARK_VST3_BINARY_FOLDER}
    ${vst3_component} ${ARGN})
  foreach(program stavemark-host stavemark-editor-pipe)
    stavemark_install_stripped(${program} ${tools_folder} ${tools_component} ${ARGN})
  endforeach()
  if(STAVEMARK_SNDFILE_DLL)
    install(FILES ${STAVEMARK_SNDFILE_DLL} DESTINATION ${tools_folder}
            COMPONENT ${tools_component} ${ARGN})
  endif()
endfunction()

stavemark_install_deliverables(${STAVEMARK_VST3_INSTALL_DIR} bin vst3 tools)
