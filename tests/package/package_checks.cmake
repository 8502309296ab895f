# Checks shared by the archive and install tests (cmake -P scripts). Variables they take:
#   BUILD_BUNDLE   the bundle folder the build made
#   MODULE         the module's path inside a bundle folder, BrimelStavemark.vst3/Contents/...
#   MAX_SIZE       the most bytes the stripped module may take, 0 for no bound
#   SYSTEM_LIBRARIES  a regular expression that every shared library an ELF module needs
#                  matches; empty where the needs are not checked
#   ENTRY_POINTS   the names the module exports, separated by ","
#   EXPORT_TOOL    nm (ELF) or objdump (PE) of the target
#   OBJDUMP        objdump of the target
#   EMULATOR       runs the target's programs, its words separated by "," (empty: natively)
#   PROBE          bundle_probe, which loads a bundle as a host does
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" ENTRY_POINTS "${ENTRY_POINTS}")
string(REPLACE "," ";" EMULATOR "${EMULATOR}")

# A new folder of the test's own.
function(make_scratch_folder out)
  execute_process(COMMAND mktemp -d --tmpdir stavemark-package.XXXXXX
                  OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# run(<output variable> <working folder> <command...>): runs a command, failing the test with
# its output when it fails.
function(run out folder)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${folder}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${result}\n${output}${errors}")
  endif()
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

# The files under a folder, relative to it, sorted.
function(files_under folder out)
  file(GLOB_RECURSE files RELATIVE ${folder} LIST_DIRECTORIES false ${folder}/*)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    string(REPLACE ";" "\n  " actual "${actual}")
    string(REPLACE ";" "\n  " expected "${expected}")
    message(FATAL_ERROR "${what}:\n  ${actual}\nexpected:\n  ${expected}")
  endif()
endfunction()

# The names the module exports, sorted.
function(exported_names module out)
  get_filename_component(tool ${EXPORT_TOOL} NAME)
  if(tool MATCHES "objdump")
    run(dump . ${EXPORT_TOOL} -p ${module})
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([^\n]+\n)*)" table "${dump}")
    string(REGEX MATCHALL "\\] [^\n]+" names "${CMAKE_MATCH_1}")
    list(TRANSFORM names REPLACE "\\] " "")
  else()
    run(names . ${EXPORT_TOOL} -D --defined-only --format=just-symbols ${module})
    string(STRIP "${names}" names)
    string(REPLACE "\n" ";" names "${names}")
  endif()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# check_bundle(<folder holding the bundle>): the bundle holds the build's files but for its debug
# files, its module is stripped, small, exports the entry points only, and loads as a host loads
# it: the factory lists the class and an instance is made.
function(check_bundle folder)
  cmake_path(GET BUILD_BUNDLE FILENAME bundle_name)
  files_under(${BUILD_BUNDLE} build_files)
  list(FILTER build_files EXCLUDE REGEX "\\.debug$")
  files_under(${folder}/${bundle_name} files)
  expect_equal("the bundle's files" "${files}" "${build_files}")

  set(module ${folder}/${MODULE})
  file(SIZE ${module} size)
  if(MAX_SIZE GREATER 0 AND size GREATER MAX_SIZE)
    message(FATAL_ERROR "${MODULE} takes ${size} bytes, more than ${MAX_SIZE}")
  endif()
  message(STATUS "${MODULE}: ${size} bytes")

  # Stripped: no debug sections, no symbol table.
  run(sections . ${OBJDUMP} -h -t ${module})
  if(sections MATCHES "\\.debug_" OR NOT sections MATCHES "SYMBOL TABLE:\r?\nno symbols")
    message(FATAL_ERROR "${MODULE} keeps debug sections or a symbol table")
  endif()

  # Nothing beyond what every system has: a library of a distribution's would tie the bundle to it.
  if(SYSTEM_LIBRARIES)
    run(headers . ${OBJDUMP} -p ${module})
    string(REGEX MATCHALL "NEEDED[ \t]+[^\r\n]+" needed "${headers}")
    list(TRANSFORM needed REPLACE "^NEEDED[ \t]+" "")
    set(foreign ${needed})
    list(FILTER foreign EXCLUDE REGEX "${SYSTEM_LIBRARIES}")
    if(foreign OR NOT needed)
      list(JOIN needed ", " needed)
      message(FATAL_ERROR "${MODULE} needs ${needed}; only libraries matching "
                          "${SYSTEM_LIBRARIES} may be needed")
    endif()
  endif()

  exported_names(${module} names)
  set(expected ${ENTRY_POINTS})
  list(SORT expected)
  expect_equal("the module's exports" "${names}" "${expected}")

  run(listed ${folder} ${EMULATOR} ${PROBE} ${folder}/${bundle_name})
  string(REPLACE "\r" "" listed "${listed}")
  expect_equal("what the factory lists" "${listed}"
               "class: Audio Module Class|BrimelStavemark\neffect: Fx|Equalizer|1.0.0\n")
endfunction()
