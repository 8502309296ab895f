/*
 * Converts numbers from JSON page messages and single-precision products into doubles or
 * range-checked ints. Bad input gives an empty optional instead of overflowing or being coerced.
 * The int conversion first uses the JSON integer kinds, then falls back to the double path.
 */
#include "platform/json_numbers.h"

#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace iplug
{

std::optional<double> NumberAsDouble(const nlohmann::json& value)
{
  if (value.is_boolean())
    return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number())
    return value.get<double>();
  return std::nullopt;
}

std::optional<int> NumberAsInt(const nlohmann::json& value)
{
  // Integers are range-checked in their 64-bit form so that the int cast never wraps. For example,
  // 3000000000 is above INT_MAX and gives nothing.
  if (value.is_number_unsigned())
  {
    const auto number = value.get<std::uint64_t>();
    return number <= static_cast<std::uint64_t>(INT_MAX) ? std::optional(static_cast<int>(number))
                                                         : std::nullopt;
  }
  if (value.is_number_integer())
  {
    const auto number = value.get<std::int64_t>();
    return number >= INT_MIN && number <= INT_MAX ? std::optional(static_cast<int>(number))
                                                  : std::nullopt;
  }
  // Floats and booleans reach this point. For example, 2.9 truncates to 2 and -2.9 to -2, while
  // NaN or infinity gives nothing.
  const std::optional<double> number = NumberAsDouble(value);
  if (!number || !std::isfinite(*number))
    return std::nullopt;
  const double whole = std::trunc(*number);
  // The range test runs on the truncated double because casting an out-of-range double to int is
  // undefined.
  if (whole < static_cast<double>(INT_MIN) || whole > static_cast<double>(INT_MAX))
    return std::nullopt;
  return static_cast<int>(whole);
}

std::optional<int> TruncatedToInt(float value)
{
  if (!std::isfinite(value))
    return std::nullopt;
  const double whole = std::trunc(static_cast<double>(value));
  if (whole < static_cast<double>(INT_MIN) || whole > static_cast<double>(INT_MAX))
    return std::nullopt;
  return static_cast<int>(whole);
}

} // namespace iplug
