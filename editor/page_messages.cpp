#include "editor/web_message_validation.h"
#include "plugin/brimel_stavemark.h"

#include <nlohmann/json.hpp>

void BrimelStavemark::OnMessageFromWebView(const char* jsonText)
{
  if (!jsonText)
    return;
  try
  {
    const nlohmann::json message = nlohmann::json::parse(jsonText, nullptr, false);
    if (!ValidateWebMessage(message, NParams()))
      return;
    iplug::Plugin::OnMessageFromWebView(jsonText);
  }
  catch (...)
  {
  }
}
