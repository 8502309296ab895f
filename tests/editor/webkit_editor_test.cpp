/*
 * Checks the macOS WebKit editor over a recording port that records each view build, injected user
 * script, loaded document and script sent to the page. The macOS AAX deliverable builds one WebKit
 * view with three user scripts and loads its HTML page. The editor treats the page as ready only
 * after the page's JSREADY message. Other deliverables build nothing through the port.
 */
#include "../plugin/plugin_test_support.h"
#include "editor/macos/scripts/webkit_scripts.h"
#include "group/group_registry.h"
#include "platform/webview/webkit/recording_port.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

using iplug::WebKitInjectionTime;
using Action = iplug::WebKitSetupStep::Action;

class WebKitEditor : public testing::Test
{
protected:
  // Stopping the group registry keeps its monitor from acting on instances while a test runs.
  void SetUp() override { GetGroupRegistry().stop(); }

  // Scripts the page received that start with prefix.
  int CountScripts(const std::string& prefix) const
  {
    int count = 0;
    for (const std::string& script : port.scripts)
      count += script.rfind(prefix, 0) == 0;
    return count;
  }

  ScopedDataHome home;
  iplug::RecordingWebKitPort port;
  iplug::WebKitHostWindow window{&port};
};

} // namespace

TEST_F(WebKitEditor, TheMacDeliverableInjectsItsThreeScriptsAndLoadsThePageThroughWebKit)
{
  BrimelStavemark plug(iplug::InstanceInfo{&kAAXMacIdentity, {}});
  plug.OpenWindow(&window);
  // Exactly one WebKit view build per opened window.
  ASSERT_EQ(port.builds.size(), 1u);
  std::vector<iplug::WebKitUserScript> injected;
  for (const iplug::WebKitSetupStep& step : port.builds[0])
    if (step.action == Action::kAddUserScript)
    {
      // Each injected user script is expected to be limited to the main frame.
      EXPECT_TRUE(step.mainFrameOnly);
      injected.push_back(step.script);
    }
  ASSERT_EQ(injected.size(), 3u);
  EXPECT_EQ(injected[0].source,
            "function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }");
  EXPECT_EQ(injected[1].source, stavemark::kViewportMetaScript);
  EXPECT_EQ(injected[2].source, stavemark::kReadinessBootstrapScript);
  // The message bridge and the readiness script are injected at document start and the viewport
  // script at document end.
  EXPECT_EQ(injected[0].time, WebKitInjectionTime::kDocumentStart);
  EXPECT_EQ(injected[1].time, WebKitInjectionTime::kDocumentEnd);
  EXPECT_EQ(injected[2].time, WebKitInjectionTime::kDocumentStart);
  ASSERT_EQ(port.documents.size(), 1u);
  EXPECT_NE(port.documents[0].find("<html"), std::string::npos);
  plug.CloseWindow();
}

TEST_F(WebKitEditor, AFinishedNavigationIsNotThePageReportingReady)
{
  BrimelStavemark plug(iplug::InstanceInfo{&kAAXMacIdentity, {}});
  plug.OpenWindow(&window);
  iplug::WebKitEvents& events = *port.Events();
  events.DidStartProvisionalNavigation(true);
  events.DidCommitNavigation();
  events.DidFinishNavigation();
  // Scripts starting with "SAMFD(-1, " are what the editor sends once the page is ready. None must
  // go out on navigation events alone.
  EXPECT_EQ(CountScripts("SAMFD(-1, "), 0);
  // The JSREADY message on the "callback" handler is what makes the editor send them.
  events.DidReceiveScriptMessage("callback", R"({"msg":"JSREADY","documentId":"doc-1"})");
  EXPECT_GE(CountScripts("SAMFD(-1, "), 1);
  plug.CloseWindow();
}

TEST_F(WebKitEditor, OtherDeliverablesKeepTheWindowsOwnWebView)
{
  // The recording port is shared across both identities, so its build list staying empty proves
  // neither one built a WebKit view. OpenWindow returns the host's window unchanged.
  for (const BuildIdentity* identity : {&kVST3Identity, &kAAXWindowsIdentity})
  {
    SCOPED_TRACE(identity->deliverable);
    BrimelStavemark plug(iplug::InstanceInfo{identity, {}});
    EXPECT_EQ(plug.OpenWindow(&window), &window);
    EXPECT_TRUE(port.builds.empty());
    plug.CloseWindow();
  }
}
