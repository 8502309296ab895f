#pragma once

#include <string_view>

namespace stavemark
{

// The scripts a Windows web view runs in every document before the page's own, in this order:
// the page's sender IPlugSendMsg over the web view's message channel, then the key-down and
// key-up listeners that forward keys pressed outside text entry. Built from editor/scripts/.
extern const std::string_view IPlugSendMsgBridgeScript;
extern const std::string_view KeyDownForwardingScript;
extern const std::string_view KeyUpForwardingScript;

} // namespace stavemark
