# cmake -DOUTPUT=<file.cpp> -DSCRIPTS=<name=path;...> -P embed_scripts.cmake
# Writes each script file, without its final line break, as a std::string_view constant of
# namespace stavemark named by its entry.
set(text "// Generated from editor/macos/scripts/*.js at build time.\n#include <string_view>\n\n")
string(APPEND text "namespace stavemark\n{\n")
foreach(entry IN LISTS SCRIPTS)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" source)
  string(REGEX REPLACE "\n+$" "" source "${source}")
  if(source MATCHES "\\)stavemark_js\"")
    message(FATAL_ERROR "${file} holds the embedding's closing delimiter")
  endif()
  string(APPEND text "extern const std::string_view ${name};\n")
  string(APPEND text
    "const std::string_view ${name} = R\"stavemark_js(${source})stavemark_js\";\n\n")
endforeach()
string(APPEND text "} // namespace stavemark\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
