// Platform file: macOS only, not built on Linux. Compiled with ARC.
#import <AppKit/AppKit.h>

#include "editor/macos/glue/cocoa_overlay_services.h"

#include <string>

CocoaMainThreadTimer::~CocoaMainThreadTimer()
{
  for (auto& [id, timer] : mTimers)
    [timer invalidate];
}

MainThreadOneShotTimer::TimerId CocoaMainThreadTimer::ScheduleOnce(
    double seconds, std::function<void(TimerId)> onFire)
{
  const TimerId id = ++mLastId;
  NSTimer* timer = [NSTimer timerWithTimeInterval:seconds
                                          repeats:NO
                                            block:^(NSTimer*) {
                                              mTimers.erase(id);
                                              onFire(id);
                                            }];
  mTimers[id] = timer;
  [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  return id;
}

void CocoaMainThreadTimer::Cancel(TimerId id)
{
  const auto found = mTimers.find(id);
  if (found == mTimers.end())
    return;
  [found->second invalidate];
  mTimers.erase(found);
}

void CocoaPasteboard::ClearContents()
{
  [[NSPasteboard generalPasteboard] clearContents];
}

void CocoaPasteboard::PutPlainText(std::string_view text)
{
  NSString* string = [[NSString alloc] initWithBytes:text.data()
                                              length:text.size()
                                            encoding:NSUTF8StringEncoding];
  [[NSPasteboard generalPasteboard] setString:(string ?: @"") forType:NSPasteboardTypeString];
}

ProcessFacts CocoaProcessFacts::ReadProcessFacts()
{
  NSProcessInfo* process = [NSProcessInfo processInfo];
  return {std::string(process.processName.UTF8String ?: ""), process.processIdentifier,
          std::string(process.operatingSystemVersionString.UTF8String ?: "")};
}
