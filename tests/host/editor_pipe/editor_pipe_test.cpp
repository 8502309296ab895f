#include "platform/base64.h"
#include "tests/scratch_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Runs the pipe program with the given input lines and returns its output lines as JSON;
// errors, when given, receives what it wrote to standard error.
std::vector<nlohmann::json> RunPipe(const std::vector<std::string>& lines, const std::string& args,
                                    std::string* errors = nullptr)
{
  // Each run gets a fresh folder, which also serves as XDG_DATA_HOME so whatever the program
  // stores stays inside it.
  const ScratchFolder scratch("stavemark-pipe");
  const fs::path& folder = scratch.path();
  // Every line gets a newline after it, the last one too.
  std::ofstream(folder / "in.jsonl") << [&]
  {
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    return text;
  }();
  // A shell command: the program path comes from a macro, and input, output and errors go through
  // files in the folder.
  const std::string command = "XDG_DATA_HOME=" + folder.string() + " " STAVEMARK_EDITOR_PIPE " " +
                              args + " < " + (folder / "in.jsonl").string() + " > " +
                              (folder / "out.jsonl").string() + " 2> " +
                              (folder / "err.txt").string();
  // A nonzero status fails the test, but the output is still read.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<nlohmann::json> output;
  std::ifstream in(folder / "out.jsonl");
  for (std::string line; std::getline(in, line);)
    output.push_back(nlohmann::json::parse(line, nullptr, false));
  if (errors)
    *errors =
        std::string(std::istreambuf_iterator<char>(std::ifstream(folder / "err.txt").rdbuf()), {});
  return output;
}

// The output between the done lines of input line k - 1 and k.
std::vector<nlohmann::json> Answer(const std::vector<nlohmann::json>& output, int k)
{
  std::vector<nlohmann::json> answer;
  int done = 0;
  for (const nlohmann::json& line : output)
  {
    // A done line carries the number of the input line it closes, so the lines after done k - 1
    // and before done k belong to line k.
    if (line.contains("done"))
    {
      done = line["done"].get<int>();
      if (done == k)
        break;
      continue;
    }
    if (done == k - 1)
      answer.push_back(line);
  }
  return answer;
}

std::string Page(const std::string& message)
{
  return R"({"page":)" + message + "}";
}

// The deepest "page" object the pipe passes on.
constexpr int kMaxNestingForTest = 64;

} // namespace

TEST(EditorPipe, DriverGetsTheHandshakeAndItsControlsReachTheHost)
{
  // Sixteen bytes of 0x7f, sent base64-encoded in a SAMFUI message whose input line must give no
  // output.
  const std::string handles(16, '\x7f');
  const std::vector<std::string> input = {
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
      R"({"idle":1})",
      Page(R"({"msg":"SPVFUI","paramIdx":0,"value":0.75})"),
      Page(R"({"msg":"CTXMFUI","paramIdx":9,"x":10,"y":20,"dpr":2})"),
      Page(
          R"({"msg":"SKPFUI","keyCode":32,"utf8":" ","S":false,"C":false,"A":false,"isUp":false})"),
      Page(R"({"msg":"SAMFUI","msgTag":1448301619,"ctrlTag":0,"data":")" +
           iplug::Base64Encode(handles.data(), handles.size()) + R"("})"),
      Page(R"({"msg":"SAMFUI","msgTag":-910,"ctrlTag":-1,"data":")" +
           []
           {
             // Asks for Track Type 3 on serial 2, which in this two-instance run is the second
             // instance, index 1.
             const std::string action =
                 R"({"action":"set-instance-track-type","instanceID":2,"trackType":3})";
             return iplug::Base64Encode(action.data(), action.size());
           }() +
           R"("})"),
      R"({"idle":1})",
      R"({"close":true})",
  };
  // Two instances, so the action has another instance to reach.
  const auto output = RunPipe(input, "--instances 2");
  ASSERT_FALSE(output.empty());
  // Nine input lines, so the last output line is done 9.
  ASSERT_EQ(output.back(), (nlohmann::json{{"done", 9}}));

  // Opening the editor at 96 DPI sizes it, gives the web view its three document scripts, then
  // loads the embedded page, before the first input line runs.
  auto ready = Answer(output, 1);
  ASSERT_GE(ready.size(), 33u);
  EXPECT_EQ(ready[0], (nlohmann::json{{"host", "resize"}, {"width", 800}, {"height", 600}}));
  ready.erase(ready.begin());
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(ready[k].contains("script")) << ready[k];
  EXPECT_EQ(ready[3].value("load", "").rfind("<!DOCTYPE html>", 0), 0u);
  ready.erase(ready.begin(), ready.begin() + 4);
  EXPECT_EQ(ready.front()["eval"].get<std::string>().rfind("SAMFD(-1, ", 0), 0u);
  EXPECT_EQ(ready[1]["eval"], "SPVFD(0, 0.500000)");

  const auto tick = Answer(output, 2);
  ASSERT_EQ(tick.size(), 1u);
  EXPECT_EQ(tick[0]["eval"].get<std::string>().rfind("SAMFD(-1, ", 0), 0u);

  EXPECT_EQ(Answer(output, 3),
            (std::vector<nlohmann::json>{
                {{"host", "performEdit"}, {"instance", 0}, {"id", 0}, {"value", 0.75}}}));
  // The position scales with dpr 2: x 10 and y 20 become 20 and 40.
  EXPECT_EQ(Answer(output, 4),
            (std::vector<nlohmann::json>{{{"host", "menu"}, {"id", 9}, {"x", 20}, {"y", 40}}}));
  // Space, keyCode 32, reaches the host as wParam 32 with the message and lParam given here.
  EXPECT_EQ(Answer(output, 5),
            (std::vector<nlohmann::json>{
                {{"host", "key"}, {"message", 256}, {"wParam", 32}, {"lParam", 0x00390001}}}));
  // The SAMFUI with the bytes and the track-type action answer nothing on their own lines.
  EXPECT_TRUE(Answer(output, 6).empty());
  EXPECT_TRUE(Answer(output, 7).empty());

  // The other instance takes the track type on its idle tick and asks the host to read its
  // values again: the type was the group's choice, not an edit the host should record.
  const auto applied = Answer(output, 8);
  const nlohmann::json restart = {{"host", "restart"}, {"instance", 1}, {"flags", 4}};
  // Searched for rather than compared whole, as other lines may come with the restart.
  EXPECT_NE(std::find(applied.begin(), applied.end(), restart), applied.end());
  for (const nlohmann::json& line : applied)
    EXPECT_FALSE(line.value("host", "").ends_with("Edit")) << line;
}

TEST(EditorPipe, TheBrowsersNavigationsRunTheWebViewsHandlers)
{
  const std::vector<std::string> input = {
      R"({"navigating":"http://stavemark.test/editor.html"})",
      R"({"navigating":"http://stavemark.test/editor.html#instances"})",
      R"({"navigating":"https://example.com/"})",
      R"({"navigated":false})",
      R"({"navigated":true})",
      R"({"close":true})",
      R"({"navigating":"http://stavemark.test/editor.html"})",
  };
  const auto output = RunPipe(input, "");
  // A navigation answer is one line holding the URL and whether it is cancelled.
  const auto navigation = [](const char* url, bool cancel)
  {
    return std::vector<nlohmann::json>{
        {{"navigation", {{"url", url}, {"cancel", cancel}}}}};
  };
  EXPECT_EQ(Answer(output, 1).back(), navigation("http://stavemark.test/editor.html", false)[0]);
  EXPECT_EQ(Answer(output, 2), navigation("http://stavemark.test/editor.html#instances", false));
  // A URL outside the editor's page is cancelled, while a fragment of the page is allowed.
  EXPECT_EQ(Answer(output, 3), navigation("https://example.com/", true));
  // A failed navigation gives nothing; a completed one is followed by the metadata eval.
  EXPECT_TRUE(Answer(output, 4).empty());
  const auto loaded = Answer(output, 5);
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded[0].value("eval", "").rfind("SAMFD(-1, ", 0), 0u);
  EXPECT_EQ(Answer(output, 6), (std::vector<nlohmann::json>{{{"webview", "closed"}}}));
  // After the close, even the editor's own URL is cancelled.
  EXPECT_EQ(Answer(output, 7), navigation("http://stavemark.test/editor.html", true));
}

// Whether the output of an input line holds a line with this key (and value, when given).
bool Holds(const std::vector<nlohmann::json>& answer, const char* key,
           const nlohmann::json& value = nullptr)
{
  // A null value, the default, matches the key with any value.
  return std::any_of(answer.begin(), answer.end(),
                     [&](const nlohmann::json& line)
                     { return line.contains(key) && (value.is_null() || line[key] == value); });
}

std::string Menu()
{
  return Page(R"({"msg":"CTXMFUI","paramIdx":9,"x":10,"y":20,"dpr":2})");
}

TEST(EditorPipe, AViewRemovedAndAttachedAgainStillOpensTheHostsMenu)
{
  const std::vector<std::string> input = {
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
      R"({"close":true})",
      R"({"open":{"dpi":96}})",
      Page(R"({"msg":"JSREADY","documentId":"doc-2"})"),
      Menu(),
      Page(R"({"msg":"SPVFUI","paramIdx":0,"value":0.75})"),
  };
  const auto output = RunPipe(input, "");
  ASSERT_TRUE(Holds(output, "done", 6));
  // Opening again after the close loads the page once more.
  EXPECT_TRUE(Holds(Answer(output, 3), "load"));
  // The menu from the new document reaches the host with the same scaled position.
  EXPECT_EQ(Answer(output, 5),
            (std::vector<nlohmann::json>{{{"host", "menu"}, {"id", 9}, {"x", 20}, {"y", 40}}}));
  EXPECT_TRUE(Holds(Answer(output, 6), "host", "performEdit"));
}

TEST(EditorPipe, ASecondViewTakesTheEditorOverAndOutlivesTheFirst)
{
  const std::vector<std::string> input = {
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
      R"({"open":{"dpi":96,"view":2}})",
      Page(R"({"msg":"JSREADY","documentId":"doc-2"})"),
      R"({"close":true})",
      Menu(),
      R"({"idle":6})",
      R"({"close":2})",
  };
  const auto output = RunPipe(input, "");
  ASSERT_TRUE(Holds(output, "done", 7));

  // The first page goes; the second view's web view gets its scripts and a document of its own.
  const auto attached = Answer(output, 2);
  ASSERT_GE(attached.size(), 5u);
  // Opening view 2 while view 1 is open closes the first web view before building the second.
  EXPECT_EQ(attached[0], (nlohmann::json{{"webview", "closed"}}));
  for (int k = 1; k <= 3; ++k)
    EXPECT_TRUE(attached[k].contains("script")) << attached[k];
  EXPECT_EQ(attached[4].value("load", "").rfind("<!DOCTYPE html>", 0), 0u);
  const auto ready = Answer(output, 3);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready[0].value("eval", "").rfind("SAMFD(-1, ", 0), 0u);

  // Removing the first view leaves the second one's editor open and refreshing.
  EXPECT_TRUE(Answer(output, 4).empty());
  EXPECT_EQ(Answer(output, 5),
            (std::vector<nlohmann::json>{{{"host", "menu"}, {"id", 9}, {"x", 20}, {"y", 40}}}));
  // Idle ticks still evaluate script in the second view's page.
  EXPECT_TRUE(Holds(Answer(output, 6), "eval"));
  // close 2 closes the second view's web view.
  EXPECT_EQ(Answer(output, 7), (std::vector<nlohmann::json>{{{"webview", "closed"}}}));
}

TEST(EditorPipe, PageValuesThatAreNeitherTextNorAShallowObjectAreRefused)
{
  // depth copies of open, a 0, then depth copies of close.
  const auto nested = [](const char* open, const char* close, int depth)
  {
    std::string text;
    for (int k = 0; k < depth; ++k)
      text += open;
    text += "0";
    for (int k = 0; k < depth; ++k)
      text += close;
    return text;
  };
  // A JSREADY whose extra key nests to the given depth, counting the message itself.
  const auto ready = [&](const char* id, int depth)
  {
    // The message object is one level, so depth - 1 arrays inside it make depth in all: 64 is
    // passed on and 65 refused.
    return Page(R"({"msg":"JSREADY","documentId":")" + std::string(id) + R"(","deep":)" +
                nested("[", "]", depth - 1) + "}");
  };
  const struct
  {
    std::string line;
    bool sent;
  } cases[] = {
      {Page(nested("[", "]", 200'000)), false},
      {Page(nested(R"({"a":)", "}", 200'000)), false},
      {Page("5"), false},
      {Page(R"([{"msg":"JSREADY","documentId":"in-array"}])"), false},
      {ready("too-deep", kMaxNestingForTest + 1), false},
      {ready("deep-enough", kMaxNestingForTest), true},
      {Page(R"("{\"msg\":\"JSREADY\",\"documentId\":\"text\"}")"), true},
      // One key in objects of their own is no key given twice.
      {Page(R"({"msg":"JSREADY","documentId":"keys","a":{"msg":1},"b":[{"msg":{"msg":2}}]})"),
       true},
  };
  std::vector<std::string> input;
  for (const auto& c : cases)
    input.push_back(c.line);
  std::string errors;
  const auto output = RunPipe(input, "", &errors);
  ASSERT_TRUE(Holds(output, "done", input.size()));
  int refused = 0;
  for (int k = 1; k <= static_cast<int>(input.size()); ++k)
  {
    const bool sent = cases[k - 1].sent;
    // A page that was passed on shows by an eval in its answer; a refused one has none.
    EXPECT_EQ(Holds(Answer(output, k), "eval"), sent) << k;
    const std::string line = "stavemark-editor-pipe: input line " + std::to_string(k) +
                             ": \"page\" must be text or an object nested at most " +
                             std::to_string(kMaxNestingForTest) + " deep\n";
    EXPECT_EQ(errors.find(line) != std::string::npos, !sent) << errors;
    refused += !sent;
  }
  int lines = 0;
  for (auto at = errors.find("stavemark-editor-pipe: "); at != std::string::npos;
       at = errors.find("stavemark-editor-pipe: ", at + 1))
    ++lines;
  // Each refused line prints one error line and nothing else prints one.
  EXPECT_EQ(lines, refused) << errors;

  // The macOS flavour takes page values the same way.
  const auto mac = RunPipe({cases[0].line, cases[1].line},
                           "--flavour macos --plugin " STAVEMARK_AAX_MAC_MODULE, &errors);
  EXPECT_TRUE(Holds(mac, "done", 2));
  EXPECT_NE(errors.find("stavemark-editor-pipe: input line 2: "), std::string::npos) << errors;
}

TEST(EditorPipe, BadArgumentsAreRefused)
{
  // Zero instances, an unknown flavour, options the macOS flavour does not take and a missing
  // module each must end with exit status 2.
  for (const char* args : {"--instances 0", "--flavour linux", "--flavour macos --demo",
                           "--flavour macos kick.wav", "--flavour macos --plugin /nonexistent"})
  {
    SCOPED_TRACE(args);
    const std::string command =
        std::string(STAVEMARK_EDITOR_PIPE " ") + args + " < /dev/null 2> /dev/null";
    const int status = std::system(command.c_str());
    // WEXITSTATUS takes the exit code out of the status std::system returns.
    EXPECT_EQ(WEXITSTATUS(status), 2);
  }
}

TEST(EditorPipe, MacFlavourBuildsAWebKitViewAndHearsTheBrowsersNavigation)
{
  const std::vector<std::string> input = {
      R"({"navigation":"started"})",
      R"({"navigation":"committed"})",
      R"({"navigation":"finished"})",
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
      R"({"navigating":"http://stavemark.test/editor.html"})",
      R"({"navigating":"https://example.com/"})",
      R"({"close":true})",
  };
  const auto output =
      RunPipe(input, "--flavour macos --plugin " STAVEMARK_AAX_MAC_MODULE);
  ASSERT_FALSE(output.empty());
  ASSERT_EQ(output.back(), (nlohmann::json{{"done", 7}}));

  // Opening, before the first input line: the web view's build with its user scripts, then
  // the page by a navigation.
  std::vector<nlohmann::json> opening;
  // Reduces the opening to its order: script lines to their time key, the load line to the word
  // load, web view lines kept as they are.
  for (const nlohmann::json& line : Answer(output, 1))
    if (line.contains("webview") || line.contains("script") || line.contains("load"))
      opening.push_back(line.contains("script") ? nlohmann::json{{"time", line["time"]}}
                        : line.contains("load") ? nlohmann::json("load")
                                                : line);
  // The web view is built, scripts follow with time start, end and start, and then the page loads.
  EXPECT_EQ(opening, (std::vector<nlohmann::json>{{{"webview", "build"}},
                                                  {{"time", "start"}},
                                                  {{"time", "end"}},
                                                  {{"time", "start"}},
                                                  "load"}));
  // The first script sends the page's messages through the WebKit message handler named callback.
  EXPECT_EQ(Answer(output, 1)[1]["script"],
            "function IPlugSendMsg(m) { webkit.messageHandlers.callback.postMessage(m); }");

  // Navigation alone sends the page nothing; its JSREADY brings the metadata.
  for (int k = 1; k <= 3; ++k)
    for (const nlohmann::json& line : Answer(output, k))
      EXPECT_FALSE(line.contains("eval")) << k << ": " << line;
  const auto ready = Answer(output, 4);
  const auto metadata = std::find_if(ready.begin(), ready.end(), [](const nlohmann::json& line)
  {
    return line.contains("eval") && line["eval"].get<std::string>().rfind("SAMFD(-1, ", 0) == 0;
  });
  EXPECT_NE(metadata, ready.end());
  // The document's own navigation goes ahead; the page may not leave it.
  const auto navigation = [](const char* url, bool cancel)
  {
    return std::vector<nlohmann::json>{{{"navigation", {{"url", url}, {"cancel", cancel}}}}};
  };
  EXPECT_EQ(Answer(output, 5), navigation("http://stavemark.test/editor.html", false));
  EXPECT_EQ(Answer(output, 6), navigation("https://example.com/", true));
  const auto closing = Answer(output, 7);
  EXPECT_NE(std::find(closing.begin(), closing.end(), nlohmann::json{{"webview", "closed"}}),
            closing.end());
}

// The overlay lines among the output of input line k.
std::vector<nlohmann::json> OverlayLines(const std::vector<nlohmann::json>& output, int k)
{
  std::vector<nlohmann::json> overlay;
  for (const nlohmann::json& line : Answer(output, k))
    if (line.contains("overlay"))
      overlay.push_back(line["overlay"]);
  return overlay;
}

TEST(EditorPipe, MacFlavourOverlayWaitsFailsAndHidesOnThePipesClock)
{
  // By the test's own reckoning 99 idle ticks are 4.95 s, so a tick is 50 ms and the next reaches
  // 5.0 s.
  const std::vector<std::string> input = {
      R"({"idle":99})",
      R"({"idle":1})",
      R"({"navigation":"failed","provisional":true,"domain":"net::ERR_FAILED","code":-2})",
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
  };
  const auto output =
      RunPipe(input, "--flavour macos --plugin " STAVEMARK_AAX_MAC_MODULE);
  ASSERT_FALSE(output.empty());
  ASSERT_NE(std::find(output.begin(), output.end(), nlohmann::json{{"done", 4}}), output.end());

  // Opening starts the wait: the spinner until 4.95 s have passed on the pipe's clock.
  auto waiting = OverlayLines(output, 1);
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(waiting.back()["state"], 1);
  EXPECT_EQ(waiting.back()["spinning"], true);
  EXPECT_EQ(waiting.back()["title"], "Loading UI…");

  // At 5.0 s the failure panel.
  const auto timedOut = OverlayLines(output, 2);
  ASSERT_EQ(timedOut.size(), 1u);
  EXPECT_EQ(timedOut[0]["title"], "UI failed to load");
  EXPECT_EQ(timedOut[0]["spinning"], false);
  EXPECT_EQ(timedOut[0]["message"],
            "JavaScript readiness (JSREADY) was not received within 5.0 seconds.");
  // With no navigation failure yet, the report gives the WebKit error as none (0).
  EXPECT_NE(timedOut[0]["report"].get<std::string>().find("WebKit error: none (0)"),
            std::string::npos);

  const auto failed = OverlayLines(output, 3);
  ASSERT_EQ(failed.size(), 1u);
  // A provisional navigation failure gets its own message, and the report records its domain and
  // code.
  EXPECT_EQ(failed[0]["message"], "WebKit provisional navigation failed.");
  const std::string report = failed[0]["report"];
  EXPECT_NE(report.find("Navigation failure reported: yes"), std::string::npos) << report;
  EXPECT_NE(report.find("WebKit error: net::ERR_FAILED (-2)"), std::string::npos) << report;

  const auto ready = OverlayLines(output, 4);
  ASSERT_FALSE(ready.empty());
  // JSREADY hides the overlay.
  EXPECT_EQ(ready.back()["shown"], false);
}

TEST(EditorPipe, AnOpenLineThatComesFirstIsTheFirstOpening)
{
  // The default opening is 800 by 600.
  const nlohmann::json atDefault = {{"host", "resize"}, {"width", 800}, {"height", 600}};
  struct Case
  {
    std::vector<std::string> input;
    nlohmann::json resize;
  };
  // A first open line sets the size by dpi / 96 from 800 by 600, so 144 gives 1200 by 900 and 480
  // gives 4000 by 3000; a refused open (481, true), an open after the editor has already opened,
  // or no input at all leaves the default.
  const std::vector<Case> cases{
      {{R"({"open":{"dpi":144}})"}, {{"host", "resize"}, {"width", 1200}, {"height", 900}}},
      {{R"({"open":{}})"}, atDefault},
      {{R"({"open":{"dpi":480}})"}, {{"host", "resize"}, {"width", 4000}, {"height", 3000}}},
      {{R"({"open":{"dpi":481}})"}, atDefault},
      {{R"({"idle":1})", R"({"open":{"dpi":144}})"}, atDefault},
      {{R"({"open":true})"}, atDefault},
      {{}, atDefault},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.input.empty() ? "no input" : c.input.front());
    const auto output = RunPipe(c.input, "");
    std::vector<nlohmann::json> resizes;
    int loads = 0;
    for (const nlohmann::json& line : output)
    {
      if (line.value("host", "") == "resize")
        resizes.push_back(line);
      loads += line.contains("load");
    }
    // Every run has exactly one resize and one load.
    EXPECT_EQ(resizes, std::vector<nlohmann::json>{c.resize});
    EXPECT_EQ(loads, 1);
    if (!c.input.empty())
    {
      EXPECT_EQ(Answer(output, 1).front(), c.resize);
    }
  }
}

TEST(EditorPipe, MacFlavourMeasuresTheWaitOnThePipesClockAndCopiesTheReport)
{
  const std::vector<std::string> input = {
      R"({"copy":true})",
      R"({"idle":100})",
      R"({"copy":true})",
      Page(R"({"msg":"JSREADY","documentId":"doc-1"})"),
      R"({"copy":true})",
      R"({"idle":20})",
      R"({"navigation":"started"})",
      R"({"idle":100})",
  };
  const auto output = RunPipe(input, "--flavour macos --plugin " STAVEMARK_AAX_MAC_MODULE);
  ASSERT_NE(std::find(output.begin(), output.end(), nlohmann::json{{"done", 8}}), output.end());
  // The pasteboard lines among input line k's answer.
  const auto pasteboard = [&](int k)
  {
    std::vector<nlohmann::json> lines;
    for (const nlohmann::json& line : Answer(output, k))
      if (line.contains("pasteboard"))
        lines.push_back(line["pasteboard"]);
    return lines;
  };

  // While the spinner shows there is no button to press.
  EXPECT_TRUE(pasteboard(1).empty());

  // The timeout and the time waited are read from one clock.
  const auto timedOut = OverlayLines(output, 2);
  ASSERT_EQ(timedOut.size(), 1u);
  const std::string report = timedOut[0]["report"];
  // 100 ticks of 50 ms make 5000 ms, the same clock the timeout is measured on.
  EXPECT_NE(report.find("\nWaited: 5000 ms\n"), std::string::npos) << report;
  EXPECT_EQ(pasteboard(3), std::vector<nlohmann::json>{report});

  // Once the page is ready the panel is gone, and its button with it.
  EXPECT_TRUE(pasteboard(5).empty());

  // A reload a second later waits anew, from its own start.
  const auto reloaded = OverlayLines(output, 8);
  ASSERT_EQ(reloaded.size(), 1u);
  // After 20 idle ticks, navigation started restarts the wait, and 100 more ticks time it out
  // again at 5000 ms.
  const std::string second = reloaded[0]["report"];
  EXPECT_NE(second.find("\nWaited: 5000 ms\nNavigation started: yes\n"), std::string::npos)
      << second;
}

// A line that would run a navigation, answered at once, besides the faulty part given.
std::string WithNavigation(const std::string& part)
{
  return "{" + part + R"(,"navigating":"http://stavemark.test/editor.html"})";
}

TEST(EditorPipe, LinesItCannotRunAreRefusedWholeAndTheNextLineRuns)
{
  struct Refusal
  {
    std::string line;
    std::string fault;
  };
  struct Flavour
  {
    std::string args;
    std::vector<Refusal> refusals;
    // Opens the editor again after the refusals, with output of this key.
    std::string goodLine;
    const char* goodKey;
  };
  // The keys each flavour takes, appended to an unknown-key fault.
  const std::string windowsKeys = " (the keys are page, idle, navigating, navigated, open, close)";
  const std::string macKeys = " (the keys are page, idle, navigating, navigation, provisional, "
                              "domain, code, copy, open, close)";
  const std::string idleFault = R"("idle" must be a whole number of ticks from 0 to 72000)";
  const std::string dpiFault = R"("dpi" of "open" must be a whole number from 96 to 480)";
  // Duplicate keys are caught at any depth, inside page too, and a NUL byte anywhere refuses the
  // line.
  const std::vector<Flavour> flavours = {
      {"",
       {
           {R"({"navigating":"http://stavemark.test/editor.html")", "not JSON"},
           {"", "not JSON"},
           {R"(["navigating","http://stavemark.test/editor.html"])", "not a JSON object"},
           {R"({"bogus":1})", R"(unknown key "bogus")" + windowsKeys},
           {WithNavigation(R"("bogus":1)"), R"(unknown key "bogus")" + windowsKeys},
           {WithNavigation(R"("navigation":"started")"),
            R"(unknown key "navigation")" + windowsKeys},
           {WithNavigation(R"("idle":"x")"), idleFault},
           {WithNavigation(R"("idle":-1)"), idleFault},
           {WithNavigation(R"("idle":1.5)"), idleFault},
           {WithNavigation(R"("page":5)"),
            R"("page" must be text or an object nested at most 64 deep)"},
           {R"({"navigating":7})", R"("navigating" must be text)"},
           {WithNavigation(R"("navigated":"yes")"), R"("navigated" must be true or false)"},
           {R"({"open":{"dpi":0}})", dpiFault},
           {R"({"open":{"dpi":-96}})", dpiFault},
           {R"({"open":{"dpi":1e300}})", dpiFault},
           {R"({"open":{"dpi":95}})", dpiFault},
           {R"({"open":{"dpi":481}})", dpiFault},
           {R"({"open":{"dpi":"96"}})", dpiFault},
           {R"({"open":{"dpi":144,"view":3}})", R"("view" of "open" must be 1 or 2)"},
           {R"({"open":{"dpi":144,"size":1}})", R"("open" takes no key "size")"},
           {R"({"open":true})", R"("open" must be an object such as {"dpi":96})"},
           {WithNavigation(R"("close":false)"),
            R"("close" must be true or 1 (the first view) or 2 (the second))"},
           {WithNavigation(R"("idle":1)") + '\0' + "garbage", "holds a NUL byte"},
           {WithNavigation(R"("idle":"x","idle":1)"), R"(gives the key "idle" twice)"},
           {R"({"open":{"dpi":96,"dpi":144}})", R"(gives the key "dpi" twice)"},
           {WithNavigation(R"("page":{"msg":"JSREADY","deep":[{"a":{"b":1,"b":2}}]})"),
            R"(gives the key "b" twice)"},
       },
       R"({"open":{"dpi":480}})",
       "load"},
      {"--flavour macos --plugin " STAVEMARK_AAX_MAC_MODULE,
       {
           {"{", "not JSON"},
           {WithNavigation(R"("navigated":true)"), R"(unknown key "navigated")" + macKeys},
           {WithNavigation(R"("idle":-5)"), idleFault},
           {WithNavigation(R"("idle":72001)"), idleFault},
           {WithNavigation(R"("navigation":"begun")"),
            R"("navigation" must be "started", "committed", "finished", "terminated" or )"
            R"("failed")"},
           {WithNavigation(R"("navigation":"finished","code":-2)"),
            R"("code" goes only with {"navigation":"failed"})"},
           {WithNavigation(R"("navigation":"failed","provisional":"yes")"),
            R"("provisional" must be true or false)"},
           {WithNavigation(R"("navigation":"failed","domain":5)"), R"("domain" must be text)"},
           {WithNavigation(R"("navigation":"failed","code":"x")"),
            R"("code" must be a whole number)"},
           {WithNavigation(R"("copy":1)"), R"("copy" must be true)"},
           {WithNavigation(R"("open":{"dpi":96})"), R"("open" takes no key "dpi")"},
           {WithNavigation(R"("close":2)"), R"("close" must be true)"},
       },
       R"({"open":{}})",
       "webview"},
  };
  for (const Flavour& flavour : flavours)
  {
    SCOPED_TRACE(flavour.args);
    // The editor closed, so that a faulty open line would show by opening it again.
    std::vector<std::string> input{R"({"close":true})"};
    for (const Refusal& refusal : flavour.refusals)
      input.push_back(refusal.line);
    input.push_back(flavour.goodLine);
    std::string errors;
    const auto output = RunPipe(input, flavour.args, &errors);
    ASSERT_TRUE(Holds(output, "done", input.size()));
    for (std::size_t index = 0; index < flavour.refusals.size(); ++index)
    {
      const int k = static_cast<int>(index) + 2;
      const Refusal& refusal = flavour.refusals[index];
      SCOPED_TRACE(refusal.line);
      // An empty answer shows the whole line was refused, its navigating key included; the trailer
      // shows the first stray line.
      EXPECT_TRUE(Answer(output, k).empty()) << Answer(output, k).front();
      const std::string line = "stavemark-editor-pipe: input line " + std::to_string(k) + ": " +
                               refusal.fault + "\n";
      EXPECT_NE(errors.find(line), std::string::npos) << errors;
    }
    int refusals = 0;
    for (auto at = errors.find("stavemark-editor-pipe: "); at != std::string::npos;
         at = errors.find("stavemark-editor-pipe: ", at + 1))
      ++refusals;
    EXPECT_EQ(refusals, static_cast<int>(flavour.refusals.size())) << errors;
    // The good line after all refusals still runs and opens the editor again.
    EXPECT_TRUE(Holds(Answer(output, static_cast<int>(input.size())), flavour.goodKey));
  }
}
