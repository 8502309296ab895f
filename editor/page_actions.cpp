/*
 * Handles the messages the editor page sends to the plugin: learn arming, theme changes and JSON
 * page actions. OnMessage routes by tag and turns each payload into text that ends at its first
 * zero byte through PayloadText. Learn and theme payloads are read as leading integers, and page
 * actions as JSON objects whose "action" string picks a change to learn state, to the group
 * registry or to the snapshot request flag. Tags it does not handle go to the base plugin, and
 * every tag reports as handled.
 */
#include "editor/page_actions.h"

#include "group/group_registry.h"
#include "platform/json_numbers.h"
#include "plugin/brimel_stavemark.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace
{

constexpr int kTrackTypeCount = 13;

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool ValidateTrackTypeAction(const nlohmann::json& message, int count)
{
  if (!message.is_object() ||
      message.value("action", nlohmann::json()) != "set-instance-track-type")
    return false;
  const auto instanceID = message.find("instanceID");
  const auto trackType = message.find("trackType");
  if (instanceID == message.end() || trackType == message.end() ||
      !instanceID->is_number_integer() || !trackType->is_number_integer())
    return false;
  // Both are read as doubles, so the range checks cannot overflow an int; a serial of zero or
  // below, or a type of count or more, fails.
  const double serial = instanceID->get<double>();
  const double type = trackType->get<double>();
  return serial > 0.0 && serial <= 2147483647.0 && type >= 0.0 && type < count;
}

std::optional<int> LeadingInteger(std::string_view text)
{
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos]))
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    negative = text[pos++] == '-';
  std::uint64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data() + pos, text.data() + text.size(), magnitude);
  if (error == std::errc::invalid_argument)
    return 0;
  if (error == std::errc::result_out_of_range)
    return std::nullopt;
  // A negative magnitude may reach INT_MAX + 1: "-2147483648" fits, while "2147483648" does not.
  const std::uint64_t limit = negative ? std::uint64_t{INT_MAX} + 1 : std::uint64_t{INT_MAX};
  if (magnitude > limit)
    return std::nullopt;
  return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<int>(magnitude);
}

std::string_view PayloadText(const void* data, int dataSize)
{
  if (!data || dataSize <= 0)
    return {};
  const auto* bytes = static_cast<const char*>(data);
  const auto* end = std::find(bytes, bytes + dataSize, '\0');
  return std::string_view(bytes, static_cast<std::size_t>(end - bytes));
}

bool BrimelStavemark::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  const bool hasData = data && dataSize > 0;
  switch (msgTag)
  {
  case iplug::kMsgTagPageAction:
    if (hasData)
      HandlePageAction(PayloadText(data, dataSize));
    return true;
  case iplug::kMsgTagLearn:
  {
    if (!hasData)
      return true;
    const std::optional<int> value = LeadingInteger(PayloadText(data, dataSize));
    // A value that did not fit an int matches neither 0 nor 1 and is ignored, as is any other
    // number.
    if (value == 0)
      mLearnArmed = false;
    else if (value == 1)
    {
      mLearnedNoticeSent = false;
      GetGroupRegistry().resetLearn(mGroupID, this);
      mSnapshotRequested = true;
    }
    return true;
  }
  case iplug::kMsgTagTheme:
  {
    if (!hasData)
      return true;
    const auto document = nlohmann::json::parse(PayloadText(data, dataSize), nullptr, false);
    if (!document.is_object())
      return true;
    const auto dark = document.find("dark");
    if (dark != document.end() && !dark->is_string())
      return true;
    const std::optional<int> mode =
        LeadingInteger(dark == document.end() ? "0" : dark->get_ref<const std::string&>());
    if (!mode)
      return true;
    mDark = *mode;
    SavePreferences(mDark);
    return true;
  }
  default:
    iplug::Plugin::OnMessage(msgTag, ctrlTag, dataSize, data);
    return true;
  }
}

void BrimelStavemark::HandlePageAction(std::string_view text)
{
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object())
    return;
  const auto found = message.find("action");
  if (found == message.end() || !found->is_string())
    return;
  const auto& action = found->get_ref<const std::string&>();
  if (action == "reset-learn")
  {
    double group = 1.0;
    if (const auto given = message.find("group"); given != message.end())
    {
      const std::optional<double> number = iplug::NumberAsDouble(*given);
      if (!number || std::isnan(*number))
        return;
      group = *number;
    }
    // The group is clamped before truncation: 3.7 gives 3, 12 gives 8 and -5 gives 1.
    RequestGroupLearnReset(static_cast<int>(std::clamp(group, 1.0, 8.0)), false);
  }
  else if (action == "set-instance-track-type")
  {
    if (ValidateTrackTypeAction(message, kTrackTypeCount))
    {
      // ValidateTrackTypeAction has already bounded both values to int range, so these get<int>
      // calls keep them exact.
      const int trackType = message["trackType"].get<int>();
      const int instanceID = message["instanceID"].get<int>();
      GetGroupRegistry().setInstanceTrackType(instanceID, static_cast<std::uint32_t>(trackType));
    }
    // A snapshot is requested even when the action fails validation.
    mSnapshotRequested = true;
  }
  else if (action == "reset-instance-learn")
    RequestGroupLearnReset(mGroupID, true);
  else if (action == "start-learn")
  {
    mLearnStoppedByUser = false;
    mLearnArmed = true;
  }
  else if (action == "stop-learn")
  {
    mLearnStoppedByUser = true;
    mLearnArmed = false;
  }
  else if (action == "request-snapshot")
    mSnapshotRequested = true;
}
