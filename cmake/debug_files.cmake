# stavemark_keep_debug_file(<target>): after each link, the debug information of a module or
# program is copied into <file>.debug beside it, which the install step links to the stripped
# copy it installs (GNU debuglink, which MinGW's tools write into Windows binaries too). A crash
# report from a user's stripped module is symbolised with that file put beside the module.
# macOS keeps its debug information apart in its own way (dsymutil); nothing is done there.
function(stavemark_keep_debug_file target)
  if(NOT CMAKE_OBJCOPY OR APPLE)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
            $<TARGET_FILE:${target}>.debug
    VERBATIM)
endfunction()
