/*
 * Implements a parameter's setup, range rules, normalization, display text and JSON description.
 * Every typed initializer ends in Init, which stores the range and fits the default to it through
 * Constrain. Set, ToNormalized, GetDisplay and ValueFromDisplay also pass values through
 * Constrain, so stored and shown values snap to the step and stay within [min, max]. Bool and enum
 * parameters carry display texts that replace numbers in both directions.
 */
#include "platform/iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace iplug
{

void IParam::Init(EType type, std::string_view name, double defaultValue, double minValue,
                  double maxValue, double step, std::string_view label, int flags)
{
  mType = type;
  mName = name;
  mLabel = label;
  mFlags = flags;
  mMin = minValue;
  mMax = maxValue;
  mStep = step;
  // Constrain reads min, max and step, so the default is fitted only after they are stored.
  mDefault = Constrain(defaultValue);
  mValue.store(mDefault);
}

void IParam::InitBool(std::string_view name, bool defaultValue, std::string_view label,
                      int flags, std::string_view offText, std::string_view onText)
{
  Init(kTypeBool, name, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags);
  mDisplayTexts = {std::string(offText), std::string(onText)};
}

void IParam::InitEnum(std::string_view name, int defaultValue,
                      const std::vector<std::string>& items, int flags)
{
  // An empty item list gives the range 0..0.
  const double last = items.empty() ? 0.0 : static_cast<double>(items.size() - 1);
  Init(kTypeEnum, name, defaultValue, 0.0, last, 1.0, "", flags);
  mDisplayTexts = items;
}

void IParam::InitInt(std::string_view name, int defaultValue, int minValue, int maxValue,
                     std::string_view label, int flags)
{
  Init(kTypeInt, name, defaultValue, minValue, maxValue, 1.0, label, flags);
}

void IParam::InitDouble(std::string_view name, double defaultValue, double minValue,
                        double maxValue, double step, std::string_view label, int flags)
{
  Init(kTypeDouble, name, defaultValue, minValue, maxValue, step, label, flags);
}

double IParam::Constrain(double v) const
{
  // NaN or infinity maps to min.
  if (!std::isfinite(v))
    return mMin;
  if (mStep > 0.0)
    v = std::round(v / mStep) * mStep;
  return std::clamp(v, mMin, mMax);
}

void IParam::Set(double v)
{
  if (std::isfinite(v))
    mValue.store(Constrain(v));
}

double IParam::ToNormalized(double v) const
{
  const double span = mMax - mMin;
  // A zero, negative or NaN span gives 0.
  if (!(span > 0.0))
    return 0.0;
  return std::clamp((Constrain(v) - mMin) / span, 0.0, 1.0);
}

double IParam::FromNormalized(double normalized) const
{
  // Non-finite input is returned unchanged, not clamped.
  if (!std::isfinite(normalized))
    return normalized;
  return mMin + std::clamp(normalized, 0.0, 1.0) * (mMax - mMin);
}

namespace
{

// Decimals that show every multiple of step: 1 for 0.1 or 0.5 dB, none for whole steps; two
// for a continuous parameter.
int DecimalsForStep(double step)
{
  if (!(step > 0.0))
    return 2;
  int decimals = 0;
  // Example: step 0.25 scales to 2.5 and then 25, giving 2 decimals. The loop stops at 6 decimals.
  for (double scaled = step; decimals < 6 && std::abs(scaled - std::round(scaled)) > 1e-9;
       scaled *= 10.0)
    ++decimals;
  return decimals;
}

std::string_view Trimmed(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string IParam::GetDisplay(double v) const
{
  const double value = Constrain(v);
  if (!mDisplayTexts.empty())
  {
    // The text index is the rounded distance from min, limited to the last text.
    const auto index = static_cast<std::size_t>(std::lround(value - mMin));
    return mDisplayTexts.at(std::min(index, mDisplayTexts.size() - 1));
  }
  char text[64];
  // Whole values such as -0.0 show without their sign.
  const auto end = std::to_chars(text, text + sizeof(text), value == 0.0 ? 0.0 : value,
                                 std::chars_format::fixed,
                                 mType == kTypeDouble ? DecimalsForStep(mStep) : 0)
                       .ptr;
  return {text, end};
}

std::optional<double> IParam::ValueFromDisplay(std::string_view text) const
{
  const std::string_view trimmed = Trimmed(text);
  // Display texts must match exactly after trimming, with case counted.
  for (std::size_t index = 0; index < mDisplayTexts.size(); ++index)
    if (trimmed == mDisplayTexts[index])
      return mMin + static_cast<double>(index);
  double value = 0.0;
  const char* first = trimmed.data();
  const char* last = trimmed.data() + trimmed.size();
  // from_chars takes a '-' but not a '+': one '+' is skipped here, and no sign may follow it.
  if (first != last && *first == '+' && ++first != last && *first == '-')
    return std::nullopt;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || !std::isfinite(value))
    return std::nullopt;
  const std::string_view rest = Trimmed(std::string_view(end, static_cast<std::size_t>(last - end)));
  // Trailing text is accepted only if it is the label, as in "3.5 dB" with the label "dB".
  if (!rest.empty() && rest != mLabel)
    return std::nullopt;
  return Constrain(value);
}

void IParam::GetJSON(std::string& json, int idx) const
{
  // The shape of every parameter here is linear: display type 0.
  constexpr int kShapeLinear = 0;
  // The label is left empty for parameters with display texts, such as bool and enum.
  nlohmann::json description{{"id", idx},
                             {"name", mName},
                             {"min", mMin},
                             {"max", mMax},
                             {"default", mDefault},
                             {"step", mStep},
                             {"rate", "control"},
                             {"displayType", kShapeLinear},
                             {"label", mDisplayTexts.empty() ? mLabel : std::string()}};
  switch (mType)
  {
  case kTypeBool: description["type"] = "bool"; break;
  case kTypeInt: description["type"] = "int"; break;
  case kTypeEnum: description["type"] = "enum"; break;
  case kTypeDouble: description["type"] = "float"; break;
  // kTypeNone writes no "type" key.
  case kTypeNone: break;
  }
  json = description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace iplug
