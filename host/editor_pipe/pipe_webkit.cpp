/*
 * Implements the macOS flavour of the editor pipe. The WebKit port, the overlay display and the
 * pasteboard each write outgoing events as JSON lines through the shared PipeOutput, and
 * WebKitEditorPipe turns each checked input line into calls on them. Time is virtual: mClock moves
 * only on idle ticks, and each tick advances PipeTimer and wakes every effect. Until Build has
 * run, and again after Close, the port has no events, so page messages and navigation events are
 * dropped and every navigation is cancelled. Each input line ends with a "done" line carrying its
 * number, whether it ran or was refused.
 */
#include "host/editor_pipe/pipe_webkit.h"

#include "host/editor_pipe/editor_pipe_input.h"
#include "host/system/host_error.h"
#include "platform/webview/webkit/web_view.h"

#include <cmath>

void PipeWebKitPort::Build(std::span<const iplug::WebKitSetupStep> steps,
                           iplug::WebKitEvents& events)
{
  // Only add-user-script steps produce a line; every other step action is passed over silently.
  mOutput.Line({{"webview", "build"}});
  for (const iplug::WebKitSetupStep& step : steps)
    if (step.action == iplug::WebKitSetupStep::Action::kAddUserScript)
      mOutput.Line(
          {{"script", step.script.source},
           {"time",
            step.script.time == iplug::WebKitInjectionTime::kDocumentEnd ? "end" : "start"}});
  // Storing the events here is what lets Navigating, Message and Navigation reach the editor;
  // Close clears it.
  mEvents = &events;
}

void PipeWebKitPort::EvaluateJavaScript(std::string_view script)
{
  mOutput.Line({{"eval", script}});
}

void PipeWebKitPort::LoadHTMLString(std::string_view html)
{
  mOutput.Line({{"load", html}});
}

void PipeWebKitPort::Close()
{
  mEvents = nullptr;
  mOutput.Line({{"webview", "closed"}});
}

void PipeWebKitPort::Navigating(const std::string& url)
{
  // With no events the answer is always cancel true.
  const bool allowed = mEvents && mEvents->DecidePolicyForNavigation(url);
  mOutput.Line({{"navigation", {{"url", url}, {"cancel", !allowed}}}});
}

void PipeWebKitPort::Message(std::string_view body)
{
  if (mEvents)
    mEvents->DidReceiveScriptMessage(iplug::kWebKitMessageChannel, body);
}

void PipeWebKitPort::Navigation(const nlohmann::json& line)
{
  const auto event = line.find("navigation");
  // A "navigation" value that is missing or not a string is ignored, and so is an unknown name.
  if (!mEvents || event == line.end() || !event->is_string())
    return;
  const std::string& name = event->get_ref<const std::string&>();
  if (name == "started")
    mEvents->DidStartProvisionalNavigation(true);
  else if (name == "committed")
    mEvents->DidCommitNavigation();
  else if (name == "finished")
    mEvents->DidFinishNavigation();
  else if (name == "terminated")
    mEvents->WebContentProcessDidTerminate();
  else if (name == "failed")
  {
    const auto domain = line.find("domain");
    // domainText must live until the event call returns, because error.domain points into it. A
    // missing or empty domain gives a null pointer, and a missing or non-integer code gives 0.
    const std::string domainText =
        domain != line.end() && domain->is_string() ? domain->get<std::string>() : "";
    const auto code = line.find("code");
    const auto provisional = line.find("provisional");
    const iplug::WebKitError error{
        .domain = domainText.empty() ? nullptr : domainText.c_str(),
        .code = code != line.end() && code->is_number_integer() ? code->get<std::int64_t>() : 0,
    };
    // Only a boolean "provisional" that is true selects the provisional failure; anything else is
    // an ordinary failure.
    if (provisional != line.end() && provisional->is_boolean() && provisional->get<bool>())
      mEvents->DidFailProvisionalNavigation(error);
    else
      mEvents->DidFailNavigation(error);
  }
}

void PipeOverlayDisplay::ShowLoadingOverlay(const LoadingOverlayFacts& overlay)
{
  mOutput.Line({{"overlay",
                 {{"state", overlay.state},
                  {"shown", overlay.shown},
                  {"spinning", overlay.spinning},
                  {"title", overlay.title},
                  {"message", overlay.message},
                  {"report", overlay.report}}}});
  // Only the most recent overlay's action is kept, so a later overlay without one turns the copy
  // button off.
  mCopyDebugInfo = overlay.copyDebugInfo;
}

void PipeOverlayDisplay::PressCopyDebugInfo()
{
  if (mCopyDebugInfo)
    mCopyDebugInfo();
}

MainThreadOneShotTimer::TimerId PipeTimer::ScheduleOnce(double seconds,
                                                        std::function<void(TimerId)> onFire)
{
  // Converts seconds to nanoseconds, and zero, negative, NaN or infinite delays become 0, which
  // makes the timer fire on the next AdvanceTo. For example, 0.12 s is due at mNow + 120,000,000
  // and fires on the third 50 ms idle tick.
  const double delay = std::isfinite(seconds) && seconds > 0.0 ? seconds * 1e9 : 0.0;
  // Ids start at 1 and only grow, so an id is never reused after Cancel.
  const TimerId id = ++mLastId;
  mPending.emplace(
      id, Pending{mNow + static_cast<std::int64_t>(std::llround(delay)), std::move(onFire)});
  return id;
}

void PipeTimer::AdvanceTo(std::int64_t now)
{
  // Each pass fires the earliest timer due by now; on equal times the lowest id wins, since the
  // map is ordered and the comparison is strict. mNow is set to that due time first, so Now()
  // inside the callback reads the fire time. The entry is erased before the call, so the callback
  // may schedule or cancel timers. Rescanning after each fire lets a timer the callback schedules
  // for a time at or before now fire in the same advance.
  for (;;)
  {
    auto next = mPending.end();
    for (auto it = mPending.begin(); it != mPending.end(); ++it)
      if (it->second.due <= now && (next == mPending.end() || it->second.due < next->second.due))
        next = it;
    if (next == mPending.end())
      break;
    mNow = next->second.due;
    const TimerId id = next->first;
    std::function<void(TimerId)> onFire = std::move(next->second.onFire);
    mPending.erase(next);
    onFire(id);
  }
  mNow = now;
}

WebKitEditorPipe::WebKitEditorPipe(AAXPluginModule& module, int instances, int outputDescriptor)
    : mOutput(outputDescriptor)
{
  // The editor is tied to the first effect only. With no effects it stays untied and OpenEditor
  // does nothing.
  for (int index = 0; index < instances; ++index)
    mEffects.push_back(module.createEffect());
  mEditor = module.createEditor();
  if (!mEffects.empty() && mEditor->Initialize(mEffects.front().get()) != aax::AAX_SUCCESS)
    throw HostRunError("the editor could not be tied to its effect");
}

WebKitEditorPipe::~WebKitEditorPipe()
{
  // The view container is detached before the editor is destroyed.
  CloseEditor();
  mEditor.reset();
}

void WebKitEditorPipe::OpenEditor()
{
  // Opening an editor that is already open is a no-op.
  if (mOpen || mEffects.empty())
    return;
  if (mEditor->SetViewContainer(&mWindow) != aax::AAX_SUCCESS)
    throw HostRunError("the editor could not be opened");
  mOpen = true;
}

void WebKitEditorPipe::CloseEditor()
{
  if (!mOpen)
    return;
  mOpen = false;
  mEditor->SetViewContainer(nullptr);
}

void WebKitEditorPipe::Idle(std::int64_t ticks)
{
  for (std::int64_t tick = 0; tick < ticks; ++tick)
  {
    // Each tick adds 50 ms to the clock, fires the timers due by then, and then calls TimerWakeup
    // on every effect with the new clock.
    mClock += kPipeIdlePeriod;
    mTimer.AdvanceTo(mClock);
    for (const auto& effect : mEffects)
      effect->TimerWakeup(mClock);
  }
}

void WebKitEditorPipe::RunLine(const std::string& line)
{
  // Input lines are numbered from 1, and a refused line still counts.
  if (const auto input = CheckedInputLine(line, mLineCount + 1, PipeFlavour::kMacOS))
    RunChecked(*input);
  mOutput.Line({{"done", ++mLineCount}});
}

void WebKitEditorPipe::RunChecked(const nlohmann::json& input)
{
  // The keys run in this fixed order whatever their order in the line, so a line with both "open"
  // and "close" leaves the editor closed.
  if (const auto page = input.find("page"); page != input.end())
    mPort.Message(PageMessageText(*page));
  if (const auto idle = input.find("idle"); idle != input.end())
    Idle(idle->get<std::int64_t>());
  if (const auto url = input.find("navigating"); url != input.end())
    mPort.Navigating(url->get<std::string>());
  if (input.contains("navigation"))
    mPort.Navigation(input);
  if (input.contains("copy"))
    mDisplay.PressCopyDebugInfo();
  if (input.contains("open"))
    OpenEditor();
  if (input.contains("close"))
    CloseEditor();
}

void WebKitEditorPipe::Run(std::istream& input)
{
  std::string line;
  while (std::getline(input, line))
    RunLine(line);
}
