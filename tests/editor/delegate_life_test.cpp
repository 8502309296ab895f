/*
 * Tests the editor's lifecycle on the shared editor fixture: window scaling on attach, readiness
 * keyed by document id, closing before the content is ready, one loader run per window, and the
 * parameter metadata sent to the page. Documents decodes the base64 JSON payloads of SAMFD script
 * calls so the tests can count and inspect what was sent.
 */
#include "editor_fixture.h"
#include "platform/base64.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace
{

// The JSON documents sent with "SAMFD" under tag, in order.
std::vector<nlohmann::json> Documents(const std::vector<std::string>& scripts, int tag)
{
  const std::string prefix = "SAMFD(" + std::to_string(tag) + ", ";
  std::vector<nlohmann::json> documents;
  for (const std::string& script : scripts)
  {
    // rfind from position 0 is a prefix test, so only SAMFD calls under this exact tag count.
    if (script.rfind(prefix, 0) != 0)
      continue;
    // The payload is the text between the first and the last double quote of the script.
    const auto start = script.find('"') + 1;
    const auto bytes = iplug::Base64DecodeToBuffer(script.substr(start, script.rfind('"') - start));
    // Parsing with exceptions off gives a discarded value for bad JSON rather than throwing, so a
    // malformed payload still adds an entry.
    documents.push_back(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false));
  }
  return documents;
}

int CountMetadata(const std::vector<std::string>& scripts)
{
  int count = 0;
  for (const auto& document : Documents(scripts, -1))
    count += document.value("id", "") == "params";
  return count;
}

} // namespace

using DelegateLife = EditorTest;

TEST_F(DelegateLife, WindowScaleAppliesOnTheFirstOpenOnly)
{
  // 144 DPI gives scale 1.5, so the 800 by 600 size asked for at scale one becomes 1200 by 900.
  iplug::RecordingHostWindow hiDpi{&webView, 144};
  CreateView();
  ASSERT_EQ(Attach(hiDpi), vst3::kResultOk);
  EXPECT_FLOAT_EQ(plug().WindowScale(), 1.5f);
  EXPECT_EQ(hiDpi.sizes, (std::vector<std::pair<int, int>>{{1200, 900}}));
  EXPECT_EQ(webView.openBounds.width, 1200.0f);
  EXPECT_EQ(webView.openBounds.height, 900.0f);
  Close();
  // Attaching the same window again asks for no new size and keeps the 1200-wide bounds.
  ASSERT_EQ(Attach(hiDpi), vst3::kResultOk);
  EXPECT_EQ(hiDpi.sizes.size(), 1u);
  EXPECT_EQ(webView.openBounds.width, 1200.0f);
}

TEST_F(DelegateLife, UnknownDpiMeansScaleOne)
{
  // A DPI of 0 is taken as unknown and leaves the scale at one.
  iplug::RecordingHostWindow noDpi{&webView, 0};
  CreateView();
  ASSERT_EQ(Attach(noDpi), vst3::kResultOk);
  EXPECT_FLOAT_EQ(plug().WindowScale(), 1.0f);
  EXPECT_EQ(noDpi.sizes, (std::vector<std::pair<int, int>>{{800, 600}}));
}

TEST_F(DelegateLife, DocumentIdsDecideWhetherTheReadinessStartsAgain)
{
  Open();
  Ready("A");
  EXPECT_EQ(plug().Readiness().mDocumentId, "A");
  EXPECT_TRUE(plug().Readiness().mUIOpenSent);
  // A repeat of A and a bare JSREADY without an id keep document A; only a new id B replaces it.
  Ready("A");
  Send(R"({"msg":"JSREADY"})");
  EXPECT_EQ(plug().Readiness().mDocumentId, "A");
  Ready("B");
  EXPECT_EQ(plug().Readiness().mDocumentId, "B");
  Send(R"({"msg":"JSREADY","documentId":5})"); // not text: dropped
  EXPECT_EQ(CountMetadata(webView.scripts), 4);
  EXPECT_TRUE(plug().mUIOpen);
}

TEST_F(DelegateLife, ClosingBeforeTheContentNeverOpenedTheUI)
{
  Open();
  // Closing before Ready leaves mUIOpen as set, so the close did not run the UI-closed handling.
  plug().mUIOpen = true; // would be cleared by an editor-close notification
  Close();
  EXPECT_TRUE(plug().mUIOpen);
  plug().mUIOpen = false;
  Open();
  Ready();
  // Once Ready has run, the close clears mUIOpen and empties the document id.
  Close();
  EXPECT_FALSE(plug().mUIOpen);
  EXPECT_EQ(plug().Readiness().mDocumentId, "");
}

TEST_F(DelegateLife, EachWindowRunsTheLoaderOnceAndLateCallbacksAreIgnored)
{
  int loads = 0;
  // The loader counts its runs and loads a page, which the fixture's web view records in
  // documents.
  plug().mEditorInitFunc = [&]
  {
    ++loads;
    plug().LoadHTML("<p>page</p>");
  };
  Open();
  plug().OnWebViewReady();
  EXPECT_EQ(loads, 1);
  Close();
  // Callbacks arriving after the close neither rerun the loader nor reopen the UI.
  plug().OnWebViewReady(); // a web view finishing its creation after the close
  plug().OnWebContentLoaded();
  EXPECT_EQ(loads, 1);
  EXPECT_FALSE(plug().mUIOpen);
  Open();
  // A new window runs the loader again, giving two loads and two recorded documents.
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(webView.documents.size(), 2u);
}

TEST_F(DelegateLife, ALoaderThatThrowsIsCaught)
{
  // A throwing loader still marks the editor init done, and Ready can open the UI afterwards.
  plug().mEditorInitFunc = [] { throw std::runtime_error("no page"); };
  Open();
  EXPECT_TRUE(plug().Readiness().mEditorInitDone);
  Ready();
  EXPECT_TRUE(plug().mUIOpen);
}

TEST_F(DelegateLife, MetadataDescribesEveryParameter)
{
  Open();
  Ready();
  const auto documents = Documents(webView.scripts, -1);
  ASSERT_FALSE(documents.empty());
  // The first metadata document has one entry per parameter; index 0 is Output Gain in dB, index 9
  // the Track Type enum stepping from 0 to 12 with no label.
  const nlohmann::json& params = documents.front().at("params");
  ASSERT_EQ(params.size(), static_cast<std::size_t>(kNumParams));
  const nlohmann::json& gain = params[0];
  EXPECT_EQ(gain["id"], 0);
  EXPECT_EQ(gain["name"], "Output Gain");
  EXPECT_EQ(gain["type"], "float");
  EXPECT_EQ(gain["rate"], "control");
  EXPECT_EQ(gain["displayType"], 0);
  EXPECT_EQ(gain["label"], "dB");
  const nlohmann::json& trackType = params[9];
  EXPECT_EQ(trackType["name"], "Track Type");
  EXPECT_EQ(trackType["type"], "enum");
  EXPECT_EQ(trackType["min"], 0.0);
  EXPECT_EQ(trackType["max"], 12.0);
  EXPECT_EQ(trackType["step"], 1.0);
  EXPECT_EQ(trackType["label"], "");
}
