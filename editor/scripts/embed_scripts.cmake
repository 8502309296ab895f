# Run with cmake -P at build time. Writes the scripts a Windows web view runs in every
# document, each as a file in OUTPUT_DIR (where the browser tests load them) and all of them as
# constants of the module in OUTPUT_SOURCE:
#   IPlugSendMsgBridgeScript  = send_message_bridge.js
#   KeyDownForwardingScript   = key_forwarding.js called with "keydown"
#   KeyUpForwardingScript     = key_forwarding.js called with "keyup"
file(READ ${SOURCE_DIR}/send_message_bridge.js bridge)
file(READ ${SOURCE_DIR}/key_forwarding.js forwarding)
string(STRIP "${forwarding}" forwarding)
set(names IPlugSendMsgBridgeScript KeyDownForwardingScript KeyUpForwardingScript)
set(files send_message_bridge.js key_down_forwarding.js key_up_forwarding.js)
set(IPlugSendMsgBridgeScript "${bridge}")
set(KeyDownForwardingScript "${forwarding}('keydown');\n")
set(KeyUpForwardingScript "${forwarding}('keyup');\n")

set(source "// Generated from editor/scripts/ at build time.\n")
string(APPEND source "#include \"editor/scripts/windows_scripts.h\"\n\nnamespace stavemark\n{\n")
foreach(name file IN ZIP_LISTS names files)
  file(WRITE ${OUTPUT_DIR}/${file} "${${name}}")
  file(READ ${OUTPUT_DIR}/${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND source "static constexpr char k${name}Text[] = {${bytes}};\n")
  string(APPEND source "const std::string_view ${name}(k${name}Text, ${size});\n")
endforeach()
string(APPEND source "} // namespace stavemark\n")
file(WRITE ${OUTPUT_SOURCE}.new "${source}")
file(COPY_FILE ${OUTPUT_SOURCE}.new ${OUTPUT_SOURCE} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT_SOURCE}.new)
