/*
 * Hosts the first instance's editor over line-based JSON. PipeOutput writes every outgoing line,
 * and PipeWebView turns the editor's page loads, scripts, resizes and posted keys into such lines.
 * EditorPipe reads input lines, has CheckedInputLine check them and runs the action of each key.
 * Parameter edits, menus and restart requests from every instance reach the pipe through one
 * ComponentHandler per instance, installed in the constructor and removed in the destructor.
 */
#include "host/editor_pipe/editor_pipe.h"

#include "host/editor_pipe/editor_pipe_input.h"
#include "host/editor_pipe/pipe_webview2.h"
#include "host/hosting/component_handler.h"
#include "host/hosting/host_context.h"
#include "host/hosting/plug_frame.h"
#include "host/system/host_error.h"
#include "host/system/program_support.h"

#include <optional>
#include <thread>
#include <utility>

namespace
{

// Index of the host view an input value names: the second for 2, else the first.
std::size_t ViewIndex(const nlohmann::json& view)
{
  // Only the number 2 selects the second view; 1, true and null all select the first.
  return view == 2 ? 1 : 0;
}

} // namespace

void PipeOutput::Line(const nlohmann::json& document)
{
  // The dump has no indentation, and the added newline makes each document exactly one line. The
  // replace handler writes invalid UTF-8 instead of throwing.
  WriteToDescriptor(mDescriptor,
                    document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void PipeWebView::LoadHTML(std::string_view html)
{
  mOutput.Line({{"load", html}});
}

void PipeWebView::EvaluateJavaScript(std::string_view script)
{
  mOutput.Line({{"eval", script}});
}

void PipeWebView::Resize(int width, int height)
{
  mOutput.Line({{"host", "resize"}, {"width", width}, {"height", height}});
}

bool PipeWebView::PostMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
  mOutput.Line({{"host", "key"}, {"message", message}, {"wParam", wParam}, {"lParam", lParam}});
  // Always reports the key as posted.
  return true;
}

// The members that hold a reference to mOutput rely on it being declared first, which makes it the
// first member initialised.
EditorPipe::EditorPipe(std::vector<HostedInstance*> instances, HostContext& context,
                       int outputDescriptor)
    : mOutput(outputDescriptor), mWebView2(std::make_unique<PipeWebView2>(mOutput)),
      mContext(context),
      mFrame(std::make_unique<PlugFrame>(context,
                                         [this](int width, int height) {
                                           // A frame's resize request becomes the same host resize
                                           // line that PipeWebView::Resize writes.
                                           mOutput.Line({{"host", "resize"},
                                                         {"width", width},
                                                         {"height", height}});
                                         })),
      mInstances(std::move(instances))
{
  mWebView.OfferWebView2(mWebView2.get());
  for (std::size_t index = 0; index < mInstances.size(); ++index)
  {
    // Edits, menus and restart requests become host lines naming the instance.
    mHandlers.push_back(std::make_unique<ComponentHandler>(
        [this, index](const char* kind, v3_param_id id, std::optional<double> value) {
          // A missing value is written as null.
          mOutput.Line({{"host", kind},
                        {"instance", index},
                        {"id", id},
                        {"value", value ? nlohmann::json(*value) : nlohmann::json()}});
        },
        [this](v3_plugin_view**, std::optional<v3_param_id> id, std::int32_t x, std::int32_t y) {
          // The menu line carries no instance index, and a missing parameter id becomes null.
          mOutput.Line({{"host", "menu"},
                        {"id", id ? nlohmann::json(*id) : nlohmann::json()},
                        {"x", x},
                        {"y", y}});
        },
        [this, index](std::int32_t flags) {
          mOutput.Line({{"host", "restart"}, {"instance", index}, {"flags", flags}});
        }));
    // mHandlers owns each handler. The destructor unregisters the handlers before the vector is
    // destroyed, so no controller keeps a dangling interface.
    const auto& controller = mInstances[index]->controller();
    controller->set_component_handler(controller.get(), mHandlers.back()->Interface());
  }
}

EditorPipe::~EditorPipe()
{
  // Views are closed and released first, then the handlers are unregistered, all before members
  // such as mFrame and mHandlers are destroyed.
  for (std::size_t view = 0; view < mViews.size(); ++view)
  {
    CloseEditor(view);
    mViews[view].view.reset();
  }
  for (HostedInstance* instance : mInstances)
  {
    const auto& controller = instance->controller();
    controller->set_component_handler(controller.get(), nullptr);
  }
}

void EditorPipe::OpenEditor(unsigned dpi, std::size_t view)
{
  // at() throws for a view index above 1. Opening a view that is already open, or opening with no
  // instances, does nothing.
  HostView& host = mViews.at(view);
  if (host.open || mInstances.empty())
    return;
  // The view is created once from the first instance's controller and is kept across closings, so
  // reopening attaches the same view.
  if (!host.view)
  {
    const auto& controller = mInstances.front()->controller();
    host.view = vst3::Ptr<v3_plugin_view>::Adopt(controller->create_view(controller.get(), "editor"));
    if (host.view)
      host.view->set_frame(host.view.get(), mFrame->Interface());
  }
  // A null view from create_view is an error.
  if (!host.view)
    throw HostRunError("the instance has no editor view");
  // The dpi is set before attached, so GetDpi already returns it while the view attaches.
  mWebView.SetDpi(dpi);
  if (host.view->attached(host.view.get(), static_cast<HostWindow*>(&mWebView),
                          V3_VIEW_PLATFORM_TYPE_HWND) != vst3::kResultOk)
    throw HostRunError("the editor could not be opened");
  host.open = true;
  // mWebView2 runs its pending completions after the view is marked open and before the owner
  // hears that the web view is ready.
  mWebView2->RunCompletions();
  // The web view is created: the page loader runs.
  if (iplug::IWebView* owner = mWebView.Owner())
    owner->OnWebViewReady();
}

void EditorPipe::CloseEditor(std::size_t view)
{
  HostView& host = mViews.at(view);
  if (!host.open)
    return;
  // open is cleared before removed is called, so a second CloseEditor does nothing.
  host.open = false;
  host.view->removed(host.view.get());
}

// Each tick waits for the host's run loop to have timers due, 50 ms apart.
void EditorPipe::Idle(std::int64_t ticks)
{
  // Stops early once the context has no timers left.
  for (std::int64_t tick = 0; tick < ticks && mContext.timerCount() > 0; ++tick)
  {
    std::this_thread::sleep_until(mContext.NextDue());
    mContext.RunDueTimers();
  }
}

void EditorPipe::RunLine(const std::string& line)
{
  // The next line count, mLineCount + 1, gives this line its 1-based number in any refusal
  // message.
  const auto input = CheckedInputLine(line, mLineCount + 1, PipeFlavour::kWindows);
  // The editor opens before the first line unless that line is its first opening.
  if (mLineCount == 0 && !(input && input->contains("open")))
    OpenEditor(kDefaultDpi);
  if (input)
    RunChecked(*input);
  // done is written for refused lines too, so each input line gets exactly one answer.
  mOutput.Line({{"done", ++mLineCount}});
}

void EditorPipe::RunChecked(const nlohmann::json& input)
{
  // When no web view was opened on this pipe, page messages and navigation results go to mWebView2
  // instead.
  iplug::IWebView* owner = mWebView.Owner();
  // Keys run in this fixed order whatever their order on the line: page, idle, navigating,
  // navigated, open, close. A line holding both open and close therefore opens and then closes.
  if (const auto page = input.find("page"); page != input.end())
  {
    const std::string text = PageMessageText(*page);
    if (owner)
      owner->OnMessageFromWebView(text.c_str());
    else
      mWebView2->WebMessageReceived(text);
  }
  if (const auto idle = input.find("idle"); idle != input.end())
    Idle(idle->get<std::int64_t>());
  if (const auto navigating = input.find("navigating"); navigating != input.end())
    mWebView2->NavigationStarting(navigating->get<std::string>());
  if (const auto navigated = input.find("navigated"); navigated != input.end())
  {
    // With an owner, a failed navigation is dropped; only success reaches OnWebContentLoaded.
    if (!owner)
      mWebView2->NavigationCompleted(navigated->get<bool>());
    else if (navigated->get<bool>())
      owner->OnWebContentLoaded();
  }
  if (const auto open = input.find("open"); open != input.end())
    OpenEditor(open->value("dpi", kDefaultDpi), ViewIndex(open->value("view", nlohmann::json())));
  if (const auto close = input.find("close"); close != input.end())
    CloseEditor(ViewIndex(*close));
}

void EditorPipe::Run(std::istream& input)
{
  std::string line;
  while (std::getline(input, line))
    RunLine(line);
  // Empty input still opens the editor once, just as the first line would have.
  if (mLineCount == 0)
    OpenEditor(kDefaultDpi);
}
