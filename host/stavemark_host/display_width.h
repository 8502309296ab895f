#pragma once

#include <cstddef>
#include <string_view>

// How many terminal columns UTF-8 text takes: two for each East Asian wide or fullwidth
// character, none for a combining mark or a zero-width character, one for any other, and one
// for each byte that is not part of valid UTF-8 (it is shown as U+FFFD).
std::size_t DisplayWidth(std::string_view utf8);
