#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace iplug
{

// A page message's number as an int: a JSON number, or a boolean (true 1, false 0). The
// fraction is dropped; a value that is not finite or does not fit an int after that gives
// nothing, as does any other JSON type.
std::optional<int> NumberAsInt(const nlohmann::json& value);

// A JSON number or boolean as a double; nothing for any other type.
std::optional<double> NumberAsDouble(const nlohmann::json& value);

// A product of single-precision values truncated to an int, or nothing when it is not finite
// or does not fit.
std::optional<int> TruncatedToInt(float value);

} // namespace iplug
