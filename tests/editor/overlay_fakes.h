/*
 * Test doubles for the macOS editor overlay, standing in for the services the host window hands
 * it. The window returns a web view backend chosen by the test and, unless built without them, an
 * EditorOverlayServices that points at its own manual timer, recording pasteboard and fixed
 * process facts. Tests then drive time by setting the timer's clock and firing timers themselves.
 * They read back what the overlay did through the recorded resizes, pasteboard text and clear
 * count, and the loading states the helper view received.
 */
#pragma once

#include "editor/macos/editor_helper_view.h"
#include "editor/macos/mac_editor_host.h"
#include "platform/editor/overlay_services.h"
#include "platform/webview/host_window.h"

#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Lets gtest print a ViewRect as "(x, y, width, height)" when an expectation on one fails.
inline void PrintTo(const ViewRect& rect, std::ostream* out)
{
  *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

// One-shot timers that fire only when the test says so. A cancelled timer can still be fired
// by hand, as a timer the run loop had already taken before it was cancelled.
class ManualTimer final : public MainThreadOneShotTimer
{
public:
  struct Scheduled
  {
    double seconds;
    std::function<void(TimerId)> onFire;
  };

  // Time stands still until a test assigns now, so code that measures intervals sees exactly the
  // steps the test makes.
  std::chrono::steady_clock::time_point Now() override { return now; }
  TimerId ScheduleOnce(double seconds, std::function<void(TimerId)> onFire) override
  {
    // Ids start at 1 because of the pre-increment, so a TimerId of 0 is never issued.
    const TimerId id = ++mLastId;
    // Entries in all are never removed, so a timer stays fireable after it is cancelled or fired.
    all[id] = {seconds, std::move(onFire)};
    pending.push_back(id);
    return id;
  }
  // Cancelling only takes the id out of pending, which is how a cancelled timer can still be fired
  // by hand.
  void Cancel(TimerId id) override { std::erase(pending, id); }

  // Fires a timer, pending or not.
  void Fire(TimerId id)
  {
    std::erase(pending, id);
    // The callback is copied out of all before it runs, so it stays alive for the call even if it
    // schedules more timers.
    auto onFire = all.at(id).onFire;
    onFire(id);
  }
  // Fires the one pending timer.
  void FirePending() { Fire(pending.at(0)); }
  // Lets a test learn the id of the timer the code under test just scheduled without searching
  // all.
  TimerId LastId() const { return mLastId; }

  // Every timer ever scheduled, by id, with its requested delay and callback.
  std::map<TimerId, Scheduled> all;
  // Ids scheduled and neither cancelled nor fired, in scheduling order; FirePending takes index 0
  // and throws std::out_of_range when this is empty.
  std::vector<TimerId> pending;
  std::chrono::steady_clock::time_point now;

private:
  TimerId mLastId = 0;
};

class RecordingPasteboard final : public GeneralPasteboard
{
public:
  void ClearContents() override
  {
    // Counts clears separately from the text, so a test can tell a clear followed by a put from a
    // bare put.
    ++clears;
    text.clear();
  }
  // Each put replaces the text rather than appending to it.
  void PutPlainText(std::string_view put) override { text = put; }

  int clears = 0;
  std::string text;
};

class FixedProcessFacts final : public ProcessFactsSource
{
public:
  ProcessFacts ReadProcessFacts() override
  {
    // Always the same name, process id and version string, so tests can match exact output.
    return {"Pro Tools", 4242, "Version 14.5 (Build 23F79)"};
  }
};

// A host window with a web view and, unless told otherwise, the overlay's services.
class OverlayHostWindow final : public HostWindow
{
public:
  explicit OverlayHostWindow(iplug::WebViewBackend* backend, bool offersServices = true)
      : mBackend(backend), mOffersServices(offersServices)
  {
  }

  // A fixed 72 DPI, so sizes reach the overlay unscaled.
  unsigned GetDpi() override { return 72; }
  HostWindow* GetRootOwner() override { return nullptr; }
  // Always reports failure, so anything posted to the window goes nowhere.
  bool PostMessage(unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  // Each resize is recorded in order as a width and height pair.
  void Resize(int width, int height) override { sizes.push_back({width, height}); }
  iplug::WebViewBackend* GetWebViewBackend() override { return mBackend; }
  const EditorOverlayServices* GetEditorOverlayServices() override
  {
    // A null result lets a test check how the overlay behaves without its services.
    return mOffersServices ? &mServices : nullptr;
  }

  ManualTimer timer;
  RecordingPasteboard pasteboard;
  FixedProcessFacts facts;
  std::vector<std::pair<int, int>> sizes;

private:
  iplug::WebViewBackend* mBackend;
  bool mOffersServices;
  // Points at this window's own timer, pasteboard and facts, so the services are valid only while
  // the window lives.
  EditorOverlayServices mServices{&timer, &pasteboard, &facts};
};

// The helper view, keeping every state the delegate hands its overlay.
class RecordingHelperView final : public EditorHelperView
{
public:
  struct Update
  {
    int state;
    int timeoutMs;
    std::string details;
    bool operator==(const Update&) const = default;
    friend void PrintTo(const Update& update, std::ostream* out)
    {
      *out << "{" << update.state << ", " << update.timeoutMs << ", \"" << update.details << "\"}";
    }
  };

  // The updates vector is held by reference and must outlive the view.
  RecordingHelperView(MacEditorHost& host, HostWindow* window, std::vector<Update>& updates)
      : EditorHelperView(host, window), mUpdates(updates)
  {
  }

  void UpdateNativeLoadingState(int state, int timeoutMs, std::string_view details) override
  {
    // Records the state before forwarding, so the base view still does its own work and the record
    // keeps the order of calls.
    mUpdates.push_back({state, timeoutMs, std::string(details)});
    EditorHelperView::UpdateNativeLoadingState(state, timeoutMs, details);
  }

private:
  std::vector<Update>& mUpdates;
};
