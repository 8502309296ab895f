/*
 * Checks the editor's WebView2 path in a Windows host window, over a recording runtime that
 * records document scripts, loaded documents and executed scripts. The fixture offers the runtime
 * to the window before attaching the view, and then runs the runtime's queued completions. The
 * tests check the scripts added to every document and navigation filtering, which allows only the
 * editor's own document. They also check that completed navigations and page messages reach the
 * editor.
 */
#include "editor_fixture.h"
#include "platform/utf16.h"
#include "platform/webview/webview2/recording_port.h"

#include <fstream>
#include <sstream>

namespace
{

using iplug::webview2::RecordingWebView2;

std::string BuiltScript(const char* name)
{
  // Read in binary from the build's script folder so the bytes compare exactly with what the
  // runtime received.
  std::ifstream in(std::string(STAVEMARK_WINDOWS_SCRIPTS_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The editor in a Windows host window: the web view is a WebView2 one over a recording runtime.
class WindowsWebViewTest : public EditorTest
{
protected:
  void SetUp() override
  {
    EditorTest::SetUp();
    // Offered before any view is attached, so attaching uses this runtime.
    window.OfferWebView2(&runtime);
  }
  void OpenWindows()
  {
    // The view is created only once; reopening after Close reuses it.
    if (!view)
      CreateView();
    ASSERT_EQ(Attach(window), vst3::kResultOk);
    // Runs the completions the recording runtime has queued, which the view needs before documents
    // and navigations arrive.
    runtime.RunCompletions();
  }

  RecordingWebView2 runtime;
};

TEST_F(WindowsWebViewTest, EveryDocumentGetsTheBuiltScriptsAndThePageLoads)
{
  OpenWindows();
  EXPECT_EQ(runtime.documentScripts,
            (std::vector<std::u16string>{Utf8ToUtf16(BuiltScript("send_message_bridge.js")),
                                         Utf8ToUtf16(BuiltScript("key_down_forwarding.js")),
                                         Utf8ToUtf16(BuiltScript("key_up_forwarding.js"))}));
  ASSERT_EQ(runtime.documents.size(), 1u);
  // The loaded document must begin with its doctype.
  EXPECT_EQ(runtime.documents[0].rfind(u"<!DOCTYPE html>", 0), 0u);
}

TEST_F(WindowsWebViewTest, TheWebViewStaysOnTheEditorsDocument)
{
  struct Case
  {
    std::u16string uri;
    bool allowed;
  };
  // Only the editor's own address, with or without a fragment, may load. Another site, a local
  // file, a javascript: address or the same address with a query is cancelled.
  const Case cases[] = {
      {u"about:blank", true},           // the document LoadHTML started
      {u"about:blank", true},           // a reload
      {u"about:blank#instances", true}, // the same document at another place
      {u"https://example.com/", false}, {u"file:///C:/Windows/win.ini", false},
      {u"javascript:alert(1)", false},  {u"about:blank?x", false},
  };
  OpenWindows();
  for (const Case& c : cases)
    EXPECT_EQ(runtime.NavigationStarting(c.uri).cancel, !c.allowed) << Utf16ToUtf8(c.uri);

  // A new window loads a new document, whose own address is then the one allowed.
  Close();
  OpenWindows();
  // After reopening, the new document's address is allowed and the old about:blank address is
  // cancelled.
  EXPECT_FALSE(runtime.NavigationStarting(u"data:text/html,editor").cancel);
  EXPECT_TRUE(runtime.NavigationStarting(u"about:blank").cancel);
}

TEST_F(WindowsWebViewTest, PageMessagesAndCompletedNavigationsReachTheEditor)
{
  OpenWindows();
  // A failed navigation sends the page nothing, and a successful one sends the "SAMFD(-1, " script
  // first.
  runtime.NavigationCompleted(false);
  EXPECT_TRUE(runtime.executedScripts.empty());
  runtime.NavigationCompleted(true);
  ASSERT_FALSE(runtime.executedScripts.empty());
  EXPECT_EQ(runtime.executedScripts[0].rfind(u"SAMFD(-1, ", 0), 0u);

  // A key message from the page is expected to arrive at the root owner as one posted key-down
  // window message.
  runtime.Message(
      u"{\"msg\":\"SKPFUI\",\"keyCode\":32,\"utf8\":\" \",\"S\":false,\"C\":false,\"A\":false,"
      u"\"isUp\":false}");
  ASSERT_EQ(rootOwner.posted.size(), 1u);
  EXPECT_EQ(rootOwner.posted[0].message, kWMKeyDown);
}

} // namespace
