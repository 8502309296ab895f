/*
 * Lets web view messages through by their "msg" name: unknown names pass unchecked, parameter
 * messages need an integer index in range, and value messages also need a normalised value.
 */
#include "editor/web_message_validation.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

bool ValidateWebMessage(const nlohmann::json& message, int nParams)
{
  if (!message.is_object())
    return false;
  const auto msg = message.find("msg");
  if (msg == message.end() || !msg->is_string())
    return false;
  const auto& name = msg->get_ref<const std::string&>();
  const bool isMenu = name == "CTXMFUI";
  if (name != "SPVFUI" && name != "BPCFUI" && name != "EPCFUI" && !isMenu)
    return true;

  const auto paramIdx = message.find("paramIdx");
  if (paramIdx == message.end() || !paramIdx->is_number_integer())
    return false;
  const double index = paramIdx->get<double>();
  // Example with nParams 4: index 4 fails, 3 passes, and -1 passes only for "CTXMFUI".
  if (index >= nParams || index < (isMenu ? -1.0 : 0.0))
    return false;
  if (name != "SPVFUI")
    return true;

  const auto value = message.find("value");
  if (value == message.end() || !value->is_number())
    return false;
  const double normalized = value->get<double>();
  // Integer JSON values such as 1 count as numbers here.
  return std::isfinite(normalized) && normalized >= 0.0 && normalized <= 1.0;
}
