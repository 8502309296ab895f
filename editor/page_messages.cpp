/*
 * Checks every web view message with ValidateWebMessage before the base dispatcher sees it, tells
 * the macOS editor host when the page reports a startup failure, and swallows any exception thrown
 * while dispatching.
 */
#include "editor/macos/mac_editor_host.h"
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
    if (mMacEditorHost && message.value("msg", "") == "WEBVIEW_DIAGNOSTIC" &&
        message.value("event", nlohmann::json()) == "tolva-ui-startup-failed")
      mMacEditorHost->OnPageStartupFailed();
    iplug::Plugin::OnMessageFromWebView(jsonText);
  }
  catch (...)
  {
  }
}
