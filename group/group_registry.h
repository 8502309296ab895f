#pragma once

#include "group/deferred_log.h"
#include "group/group_offsets.h"
#include "group/instance_status.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class InstanceState;

// Bookkeeping of one group between ticks.
struct GroupState
{
  std::uint32_t lastLoggedReady = 0;    // counts printed in the last readiness line
  std::uint32_t lastLoggedMembers = 0;
  std::uint32_t members = 0;            // counts of the latest tick
  std::uint32_t ready = 0;
  bool presetKnown = false;             // `preset` was taken from a member
  std::uint32_t preset = 0;             // EGroupPreset
};

// The process-wide list of live instances. Instances that share a group number meet here;
// a monitor thread wakes every 40 ms, collects finished analyses, reports readiness and applies
// each group's gains once every member has learned. Everything is guarded by one mutex; the
// instances' own members are atomics shared with their audio threads.
class GroupRegistry
{
public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kNumGroups = 8;

  explicit GroupRegistry(Clock::time_point now = Clock::now());
  ~GroupRegistry();
  GroupRegistry(const GroupRegistry&) = delete;
  GroupRegistry& operator=(const GroupRegistry&) = delete;

  // Appends the instance and writes the next serial number into its mLogID (its "instance #"
  // in log lines). Serials start at 1 and are never reused.
  void registerInstance(InstanceState& instance);
  // Removes the instance; called first thing in its destructor, so the monitor never sees it
  // half destroyed. Its group is cleared when nobody is left in it.
  void unregisterInstance(InstanceState& instance);

  // Starts the monitor thread; throws std::system_error when the thread cannot be created.
  // Does nothing while the thread runs.
  void start();
  // Asks the monitor thread to end and joins it. Safe to call any number of times.
  void stop();

  // One pass of the monitor, as the thread runs it every 40 ms; `now` decides whether the
  // pending-learn report is due. Tests call it directly with the thread stopped.
  void tick(Clock::time_point now);

  // Appends one status record per registered instance, in registration order.
  void collectStatuses(std::vector<InstanceStatus>& statuses, const InstanceState* caller);
  // Asks the whole group, or only `instance` when given, to forget its learn and learn again at
  // unity gain. Returns the number of instances asked, 0 when there was none, -1 when any target
  // is already resetting (then nothing changes).
  int resetLearn(int group, InstanceState* instance);
  // Records a Track Type for the instance with that serial, for its idle handler to apply.
  bool setInstanceTrackType(int serial, std::uint32_t trackType);

  // Holds the registry as a tick does. A state restore runs under it, so the monitor sees the
  // instance either before or after the whole restore.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mMutex); }

  // Runs at process exit: stops the monitor and releases the instance list. The registry
  // itself stays, so a late unregister is harmless.
  static void destroyAtExit();
  // Frees the process's registry, stopping its monitor, when no instance is left in it: the
  // module is being unloaded. The next GetGroupRegistry creates a new one. False, and the
  // registry stays, while an instance remains.
  static bool releaseIfUnused();

private:
  // What one tick learns about each group during the member scan.
  struct GroupScratch
  {
    bool recalc = false;
    bool sourceChanged = false;
    std::uint32_t members = 0;
    std::uint32_t ready = 0;
  };

  void monitorLoop();
  bool completeReset(InstanceState& instance, std::unique_lock<std::mutex>& registryLock);
  void reportPendingLearn(DeferredLog& log);
  void scanMembers(std::array<GroupScratch, kNumGroups>& scratch, DeferredLog& log);
  void passGroup(int group, GroupScratch& scratch, DeferredLog& log);
  void passOffsets(int group);
  bool passPreset(int group, DeferredLog& log);
  void returnToUnity(int group);
  bool autoApply(int group, DeferredLog& log);
  void clearGroup(int group);

  GroupState& groupState(int group) { return mGroups[group - 1]; }
  GroupOffsetRecord& groupOffsets(int group) { return mGroupOffsets[group - 1]; }

  std::mutex mMutex;
  std::vector<InstanceState*> mInstances;
  std::uint64_t mNextSerial = 1;
  // The monitor waits out each tick on this, so that a stop ends the wait at once.
  std::mutex mStopMutex;
  std::condition_variable mStopCondition;
  bool mStop = false;
  std::array<GroupState, kNumGroups> mGroups{};
  std::array<GroupOffsetRecord, kNumGroups> mGroupOffsets{};
  Clock::time_point mReportDeadline;
  std::thread mMonitorThread;
};

// The registry of this process, created (with its monitor thread running) on the first call
// after the module was loaded or the registry released. Throws std::system_error when the
// monitor thread cannot be started; a later call tries again.
GroupRegistry& GetGroupRegistry();

// The one way the group changes an instance's gain: a gain request that the audio thread takes
// at its next block and glides to. An applied, settled gain of the same value is left alone.
// Threads: the group monitor and the main thread (learn resets), both under the registry mutex.
void RequestGain(InstanceState& instance, double gainDB);
