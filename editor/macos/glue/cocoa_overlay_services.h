// Platform file: macOS only, not built on Linux. Compiled with ARC.
#pragma once

#include "platform/editor/overlay_services.h"

#include <chrono>
#include <map>

#ifdef __OBJC__
@class NSTimer;
#else
typedef struct objc_object NSTimer;
#endif

// NSTimers in the main run loop's common modes.
class CocoaMainThreadTimer final : public MainThreadOneShotTimer
{
public:
  ~CocoaMainThreadTimer();
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  TimerId ScheduleOnce(double seconds, std::function<void(TimerId)> onFire) override;
  void Cancel(TimerId id) override;

private:
  TimerId mLastId = 0;
  std::map<TimerId, NSTimer*> mTimers;
};

// The general pasteboard (NSPasteboard).
class CocoaPasteboard final : public GeneralPasteboard
{
public:
  void ClearContents() override;
  void PutPlainText(std::string_view text) override;
};

// NSProcessInfo's process name, process identifier and operating system version string.
class CocoaProcessFacts final : public ProcessFactsSource
{
public:
  ProcessFacts ReadProcessFacts() override;
};

// What the Cocoa helper view gives its loading overlay; it draws the overlay itself.
struct CocoaOverlayServices
{
  CocoaMainThreadTimer timer;
  CocoaPasteboard pasteboard;
  CocoaProcessFacts processFacts;
  EditorOverlayServices services{&timer, &pasteboard, &processFacts};
};
