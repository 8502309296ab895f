// Arbitrary UTF-16 arrives as web messages at an open editor's Windows web view, each followed
// by one idle tick. The text the editor gets must be well-formed UTF-8 that keeps every
// well-formed character, every script must stay within the limit and every parameter within
// its range.

#include "editor_fuzz_support.h"
#include "platform/utf16.h"
#include "platform/utf8.h"
#include "platform/webview/recording_web_view.h"
#include "platform/webview/webview2/recording_port.h"
#include "plugin/brimel_stavemark.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

struct OpenEditor
{
  OpenEditor()
  {
    window.OfferWebView2(&runtime);
    instance = NewFuzzInstance(controller);
    view = OpenFuzzView(controller, window);
    runtime.RunCompletions();
  }
  BrimelStavemark& plug() { return static_cast<BrimelStavemark&>(instance->plugin()); }

  iplug::webview2::RecordingWebView2 runtime;
  iplug::RecordingHostWindow window{nullptr};
  vst3::Vst3Instance* instance = nullptr;
  vst3::Ptr<v3_edit_controller> controller;
  vst3::Ptr<v3_plugin_view> view;
  std::int64_t clock = 0;
};

bool HasUnpairedSurrogate(std::u16string_view text)
{
  for (std::size_t at = 0; at < text.size(); ++at)
  {
    const char16_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
        text[at + 1] <= 0xDFFF)
      ++at;
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      return true;
  }
  return false;
}

void CheckConversion(std::u16string_view text)
{
  const std::string utf8 = Utf16ToUtf8(text);
  for (std::size_t at = 0; at < utf8.size();)
  {
    const std::size_t length = Utf8SequenceLength(utf8, at);
    if (length == 0)
      std::abort();
    at += length;
  }
  if (!HasUnpairedSurrogate(text) && Utf8ToUtf16(utf8) != text)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static OpenEditor editor;
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  CheckConversion(text);

  BrimelStavemark& plug = editor.plug();
  editor.runtime.Message(text);
  editor.clock += 50'000'000;
  plug.OnIdleTimer(editor.clock);

  CheckEditorAfterMessage(plug, editor.runtime.executedScripts);
  editor.runtime.executedScripts.clear();
  editor.runtime.calls.clear();
  return 0;
}
