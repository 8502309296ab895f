/*
 * Checks the protocol between the editor delegate and its web page. ValidateWebMessage is run over
 * a table of incoming messages that accept or reject on type, range and index. Base64 is decoded
 * by the buffer rule the page also uses. Each send entry point of WebViewEditorDelegate must
 * produce a script of an exact shape on an open RecordingWebView. That covers JSON formatting,
 * locale-independent numbers, the script length limit and dropping scripts when no web view is
 * open.
 */
#include "editor/web_message_validation.h"
#include "platform/base64.h"
#include "platform/editor/web_view_delegate.h"
#include "platform/webview/recording_web_view.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace
{

// Parameter count passed to validation, so index 23 is the last valid one and 24 is out of range.
constexpr int kParams = 24;

struct ValidationCase
{
  const char* message;
  bool valid;
};

// A delegate with an open recording web view, for the send family.
class OpenDelegate
{
public:
  // Opening in the constructor means every send in these tests reaches the recording web view.
  OpenDelegate() { delegate.OpenWindow(&window); }

  iplug::RecordingWebView webView;
  iplug::RecordingHostWindow window{&webView};
  iplug::WebViewEditorDelegate delegate{3, 800, 600, kVST3Identity};
};

std::string Base64PayloadOf(const std::string& script)
{
  // Takes the text between the first and last double quote, which is the base64 argument of the
  // scripts here.
  const auto start = script.find('"') + 1;
  return script.substr(start, script.rfind('"') - start);
}

} // namespace

TEST(ValidateWebMessage, TableOfMessages)
{
  // Values must be numbers in [0, 1], with -0.0 allowed. Indices must be integers below kParams.
  // Only the context menu allows -1. Message names not listed pass, but the message itself must be
  // an object with a string msg.
  const ValidationCase cases[] = {
      {R"({"msg":"SPVFUI","paramIdx":0,"value":1})", true},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":-0.0})", true},
      {R"({"msg":"SPVFUI","paramIdx":23,"value":0.5})", true},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":1.0000001})", false},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":-0.5})", false},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":"0.5"})", false},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":true})", false},
      {R"({"msg":"SPVFUI","paramIdx":0,"value":1e300})", false},
      {R"({"msg":"SPVFUI","paramIdx":0})", false},
      {R"({"msg":"SPVFUI","paramIdx":24,"value":0.5})", false},
      {R"({"msg":"SPVFUI","paramIdx":0.0,"value":0.5})", false},
      {R"({"msg":"SPVFUI","paramIdx":true,"value":0.5})", false},
      {R"({"msg":"SPVFUI","paramIdx":18446744073709551615,"value":0.5})", false},
      {R"({"msg":"SPVFUI","paramIdx":1e300,"value":0.5})", false},
      {R"({"msg":"BPCFUI","paramIdx":-1})", false},
      {R"({"msg":"EPCFUI","paramIdx":5})", true},
      {R"({"msg":"CTXMFUI","paramIdx":-1,"x":10,"y":20,"dpr":2})", true},
      {R"({"msg":"CTXMFUI","paramIdx":-2,"x":10,"y":20,"dpr":2})", false},
      {R"({"msg":"SAMFUI","msgTag":-910})", true},
      {R"({"msg":"ANYTHING"})", true},
      {R"([{"msg":"SPVFUI"}])", false},
      {R"("SPVFUI")", false},
      {R"({"msg":7})", false},
      {R"({"paramIdx":0})", false},
      {R"(not json)", false},
  };
  for (const ValidationCase& c : cases)
  {
    // Parsing without exceptions turns "not json" into a discarded value, which validation must
    // reject rather than throw on.
    const auto message = nlohmann::json::parse(c.message, nullptr, false);
    EXPECT_EQ(ValidateWebMessage(message, kParams), c.valid) << c.message;
  }
}

TEST(Base64, DecodingKeepsTheBufferRuleOfTheFramework)
{
  const std::string text = R"({"action":"request-snapshot"})"; // 29 bytes
  ASSERT_EQ(text.size(), 29u);
  const std::string encoded = iplug::Base64Encode(text.data(), text.size());
  ASSERT_EQ(encoded.size(), 40u);
  const auto decoded = iplug::Base64DecodeToBuffer(encoded);
  // The buffer is three quarters of the 40 encoded characters, 30 bytes, so 29 bytes of text leave
  // one trailing zero.
  ASSERT_EQ(decoded.size(), 30u);
  EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 29), text);
  EXPECT_EQ(decoded.back(), 0);

  const std::string thirty = text + " ";
  // 30 bytes also encode to 40 characters, and then the buffer is filled exactly with no trailing
  // zero.
  const auto exact = iplug::Base64DecodeToBuffer(iplug::Base64Encode(thirty.data(), 30));
  EXPECT_EQ(std::string(exact.begin(), exact.end()), thirty);

  EXPECT_TRUE(iplug::Base64DecodeToBuffer("").empty());
  // Decoding stops at the first character outside the alphabet; the rest stays 0.
  const auto cut = iplug::Base64DecodeToBuffer("QUJD*UJD");
  // The 8 characters still give a 6-byte buffer. Only the first quantum, "QUJD", decodes, to
  // "ABC".
  EXPECT_EQ(std::string(cut.begin(), cut.end()), std::string("ABC\0\0\0", 6));
}

TEST(PageSenders, ArbitraryMessageCarriesTheBase64BufferSize)
{
  OpenDelegate open;
  const std::string data(1000, 'x');
  open.delegate.SendArbitraryMsgFromDelegate(-2, 1000, data.data());
  ASSERT_EQ(open.webView.scripts.size(), 1u);
  const std::string& script = open.webView.scripts[0];
  // The size argument is 1337, one more than the 1336 base64 characters of the 1000 bytes, not the
  // 1000 passed in.
  EXPECT_EQ(script.rfind("SAMFD(-2, 1337, \"", 0), 0u) << script.substr(0, 40);
  EXPECT_EQ(Base64PayloadOf(script).size(), 1336u);
  EXPECT_EQ(script.substr(script.size() - 2), "\")");
}

TEST(PageSenders, JSONIsCompactSortedWithNullForNaNAndReplacementForBadUTF8)
{
  OpenDelegate open;
  nlohmann::json document{{"type", "snapshot"},
                          {"localID", 3},
                          {"lufs", std::numeric_limits<double>::quiet_NaN()},
                          {"name", std::string("a\xff") + "b"}};
  open.delegate.SendJSONFromDelegate(document);
  ASSERT_EQ(open.webView.scripts.size(), 1u);
  const auto payload = iplug::Base64DecodeToBuffer(Base64PayloadOf(open.webView.scripts[0]));
  // The page's buffer rule leaves zero bytes after a text whose base64 ends in "=".
  EXPECT_EQ(std::string(payload.begin(), std::find(payload.begin(), payload.end(), '\0')),
            "{\"localID\":3,\"lufs\":null,\"name\":\"a\xEF\xBF\xBD"
            "b\",\"type\":\"snapshot\"}");
}

TEST(PageSenders, ParameterValueIsWrittenInTheCLocaleWhateverTheProcessLocale)
{
  OpenDelegate open;
  // That locale writes a comma as the decimal separator, so a dot in the output proves the C
  // locale was used.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing: run scripts/setup";
  open.delegate.SendParameterValueFromDelegate(1, 0.25, true);
  open.delegate.SendControlValueFromDelegate(4, -1.5);
  // The locale is restored before the checks, so a failure cannot leave later tests running in it.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(open.webView.scripts,
            (std::vector<std::string>{"SPVFD(1, 0.250000)", "SCVFD(4, -1.500000)"}));
}

TEST(PageSenders, OtherEntryPointsAndPlainValues)
{
  OpenDelegate open;
  open.delegate.GetParam(0)->InitDouble("Gain", 0.0, -10.0, 10.0, 0.5);
  // A plain 5.2 snaps to the 0.5 step, giving 5.0, and (5.0 + 10) / 20 is the 0.75 sent.
  open.delegate.SendParameterValueFromDelegate(0, 5.2, false); // rounds to 5.0: 0.75
  open.delegate.SendMidiMsgFromDelegate({0, 0x90, 60, 127});
  open.delegate.SendControlMsgFromDelegate(3, -1, 3, "abc");
  // The MIDI status 0x90 is sent as 144. For three bytes of data the size argument is 5, one more
  // than the four characters of "YWJj".
  EXPECT_EQ(open.webView.scripts,
            (std::vector<std::string>{"SPVFD(0, 0.750000)", "SMMFD(144, 60, 127)",
                                      "SCMFD(3, -1, 5, \"YWJj\")"}));
}

TEST(PageSenders, ScriptsOverTheLimitAreRefusedWholeAndLogged)
{
  OpenDelegate open;
  constexpr int kLimit = iplug::WebViewEditorDelegate::kMaxScriptLength;
  // A script of exactly the limit is still evaluated; only longer ones are refused.
  open.delegate.EvaluateEditorScript(std::string(kLimit, 'x'));
  testing::internal::CaptureStdout();
  open.delegate.EvaluateEditorScript(std::string(kLimit + 1, 'x'));
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(open.webView.scripts.size(), 1u);
  EXPECT_EQ(open.webView.scripts[0].size(), static_cast<std::size_t>(kLimit));
  // The log names both lengths, 1048577 and the limit 1048576.
  EXPECT_EQ(log, "[BrimelStavemark] Editor script of 1048577 characters refused (limit 1048576)\n");
}

TEST(PageSenders, ScriptsWithoutAnOpenWebViewAreDropped)
{
  iplug::RecordingWebView webView;
  iplug::RecordingHostWindow window{&webView};
  iplug::WebViewEditorDelegate delegate{3, 800, 600, kVST3Identity};
  // Neither the send before opening nor the one after closing reaches the web view.
  delegate.SendControlValueFromDelegate(1, 0.5);
  delegate.OpenWindow(&window);
  delegate.CloseWindow();
  delegate.SendControlValueFromDelegate(1, 0.5);
  EXPECT_TRUE(webView.scripts.empty());
}
