/*
 * Runs the editor pipe program end to end through a shell and checks what it writes back. Each
 * test writes its JSON input lines to a fresh temporary folder and runs the pipe with stdin,
 * stdout and stderr redirected into that folder. It then parses every output line. Answer splits
 * that output at the "done" counters the pipe writes after each input line, so the effects of one
 * input line can be checked on their own.
 */
#include "platform/base64.h"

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

// Runs the pipe program with the given input lines and returns its output lines as JSON.
std::vector<nlohmann::json> RunPipe(const std::vector<std::string>& lines, const std::string& args)
{
  std::string pattern = (fs::temp_directory_path() / "stavemark-pipe-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of pattern in place, so the pattern needs a writable buffer. The
  // same folder becomes XDG_DATA_HOME, which keeps the pipe's data files inside it.
  const fs::path folder = ::mkdtemp(pattern.data());
  std::ofstream(folder / "in.jsonl") << [&]
  {
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    return text;
  }();
  // STAVEMARK_EDITOR_PIPE must expand to a string literal, because it is joined to its
  // neighbouring literals at compile time.
  const std::string command = "XDG_DATA_HOME=" + folder.string() + " " STAVEMARK_EDITOR_PIPE " " +
                              args + " < " + (folder / "in.jsonl").string() + " > " +
                              (folder / "out.jsonl").string() + " 2> " +
                              (folder / "err.txt").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<nlohmann::json> output;
  std::ifstream in(folder / "out.jsonl");
  for (std::string line; std::getline(in, line);)
    output.push_back(nlohmann::json::parse(line, nullptr, false));
  fs::remove_all(folder);
  return output;
}

// The output between the done lines of input line k - 1 and k.
std::vector<nlohmann::json> Answer(const std::vector<nlohmann::json>& output, int k)
{
  std::vector<nlohmann::json> answer;
  int done = 0;
  for (const nlohmann::json& line : output)
  {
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

} // namespace

TEST(EditorPipe, DriverGetsTheHandshakeAndItsControlsReachTheHost)
{
  // These sixteen bytes are sent base64-encoded as the data of the first SAMFUI message.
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
             const std::string action =
                 R"({"action":"set-instance-track-type","instanceID":2,"trackType":3})";
             return iplug::Base64Encode(action.data(), action.size());
           }() +
           R"("})"),
      R"({"idle":1})",
      R"({"close":true})",
  };
  const auto output = RunPipe(input, "--instances 2");
  ASSERT_FALSE(output.empty());
  // Nine input lines, so a final done of 9 shows the pipe consumed every line, close included.
  ASSERT_EQ(output.back(), (nlohmann::json{{"done", 9}}));

  // Opening the editor gives the web view its three document scripts, then loads the embedded
  // page, before any input is read.
  auto ready = Answer(output, 1);
  // This guards the indexing below: three scripts and one load come first, followed by the evals.
  ASSERT_GE(ready.size(), 32u);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(ready[k].contains("script")) << ready[k];
  EXPECT_EQ(ready[3].value("load", "").rfind("<!DOCTYPE html>", 0), 0u);
  // Dropping the scripts and the load leaves only the evals, starting with the SAMFD call.
  ready.erase(ready.begin(), ready.begin() + 4);
  EXPECT_EQ(ready.front()["eval"].get<std::string>().rfind("SAMFD(-1, ", 0), 0u);
  EXPECT_EQ(ready[1]["eval"], "SPVFD(0, 0.500000)");

  const auto tick = Answer(output, 2);
  ASSERT_EQ(tick.size(), 1u);
  EXPECT_EQ(tick[0]["eval"].get<std::string>().rfind("SAMFD(-1, ", 0), 0u);

  EXPECT_EQ(Answer(output, 3),
            (std::vector<nlohmann::json>{
                {{"host", "performEdit"}, {"instance", 0}, {"id", 0}, {"value", 0.75}}}));
  EXPECT_EQ(Answer(output, 4),
            (std::vector<nlohmann::json>{{{"host", "menu"}, {"id", 9}, {"x", 20}, {"y", 40}}}));
  EXPECT_EQ(Answer(output, 5),
            (std::vector<nlohmann::json>{
                {{"host", "key"}, {"message", 256}, {"wParam", 32}, {"lParam", 0x00390001}}}));
  // Neither SAMFUI message writes anything in its own slot. The track-type action's edits appear
  // after the next idle tick.
  EXPECT_TRUE(Answer(output, 6).empty());
  EXPECT_TRUE(Answer(output, 7).empty());

  const auto applied = Answer(output, 8);
  const nlohmann::json edits[] = {
      {{"host", "beginEdit"}, {"instance", 1}, {"id", 9}, {"value", nullptr}},
      {{"host", "performEdit"}, {"instance", 1}, {"id", 9}, {"value", 0.25}},
      {{"host", "endEdit"}, {"instance", 1}, {"id", 9}, {"value", nullptr}},
  };
  // Only the presence of each edit is checked, not its order or its neighbours.
  for (const nlohmann::json& edit : edits)
    EXPECT_NE(std::find(applied.begin(), applied.end(), edit), applied.end()) << edit;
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
  const auto navigation = [](const char* url, bool cancel)
  {
    return std::vector<nlohmann::json>{
        {{"navigation", {{"url", url}, {"cancel", cancel}}}}};
  };
  // The first navigation is preceded by other output, so only its last line is compared.
  EXPECT_EQ(Answer(output, 1).back(), navigation("http://stavemark.test/editor.html", false)[0]);
  EXPECT_EQ(Answer(output, 2), navigation("http://stavemark.test/editor.html#instances", false));
  EXPECT_EQ(Answer(output, 3), navigation("https://example.com/", true));
  // A failed navigation writes nothing, while a successful one starts with the SAMFD eval.
  EXPECT_TRUE(Answer(output, 4).empty());
  const auto loaded = Answer(output, 5);
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded[0].value("eval", "").rfind("SAMFD(-1, ", 0), 0u);
  EXPECT_EQ(Answer(output, 6), (std::vector<nlohmann::json>{{{"webview", "closed"}}}));
  // After close the pipe keeps reading and cancels further navigations.
  EXPECT_EQ(Answer(output, 7), navigation("http://stavemark.test/editor.html", true));
}

TEST(EditorPipe, BadArgumentsAreRefused)
{
  const std::string command = STAVEMARK_EDITOR_PIPE " --instances 0 < /dev/null 2> /dev/null";
  const int status = std::system(command.c_str());
  // Zero instances is refused with exit status 2.
  EXPECT_EQ(WEXITSTATUS(status), 2);
}
