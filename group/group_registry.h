#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class BrimelStavemark;

// The process-wide list of live instances. Instances that share a group number meet here;
// a monitor thread wakes every 40 ms, collects finished analyses, reports readiness and applies
// each group's gains once every member has learned.
class GroupRegistry
{
public:
  using Clock = std::chrono::steady_clock;

  explicit GroupRegistry(Clock::time_point now = Clock::now());
  ~GroupRegistry();
  GroupRegistry(const GroupRegistry&) = delete;
  GroupRegistry& operator=(const GroupRegistry&) = delete;

  // Appends the instance and gives it the next serial number (its "instance #" in log lines).
  // Serials start at 1 and are never reused. Returns the serial.
  std::uint64_t registerInstance(BrimelStavemark& instance);
  // Removes the instance; called first thing in its destructor, so the monitor never sees it
  // half destroyed.
  void unregisterInstance(BrimelStavemark& instance);

  // Starts the monitor thread; throws std::system_error when the thread cannot be created.
  // Does nothing while the thread runs.
  void start();
  // Asks the monitor thread to end and joins it. Safe to call any number of times.
  void stop();

  // One pass of the monitor, as the thread runs it every 40 ms; `now` decides whether the
  // pending-learn report is due. Tests call it directly with the thread stopped.
  void tick(Clock::time_point now);

  // Runs at process exit: stops the monitor and releases the instance list. The registry
  // itself stays, so a late unregister is harmless.
  static void destroyAtExit();

private:
  void monitorLoop();

  std::mutex mMutex;
  std::vector<BrimelStavemark*> mInstances;
  std::uint64_t mNextSerial = 1;
  std::atomic<bool> mStop{false};
  Clock::time_point mReportDeadline;
  std::thread mMonitorThread;
};

// The registry of this process, created (with its monitor thread running) on the first call.
// Throws std::system_error when the monitor thread cannot be started; a later call tries again.
GroupRegistry& GetGroupRegistry();
