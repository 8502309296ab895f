#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

// Whether a "set-instance-track-type" action names an instance serial (1 to 2147483647) and a
// track type below count, both as JSON integers.
bool ValidateTrackTypeAction(const nlohmann::json& message, int count);

// The decimal integer at the start of a text: white space skipped, an optional sign, then
// digits; 0 when there are none; nothing when the number does not fit an int.
std::optional<int> LeadingInteger(std::string_view text);

// A message payload as text: its bytes up to the first 0 or its size.
std::string_view PayloadText(const void* data, int dataSize);
