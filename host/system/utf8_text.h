#pragma once

#include <string>
#include <string_view>

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, so that file
// names from any file system can be shown, handed to an instance and stored in JSON.
std::string ValidUTF8(std::string_view text);
