#pragma once

#include "group/group_registry.h"
#include "plugin/brimel_stavemark.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Drives the process's registry by hand: its monitor thread is stopped, and each test ticks it
// with a clock of its own and reads the lines a tick prints.
class RegistryTest : public testing::Test
{
protected:
  void SetUp() override
  {
    GetGroupRegistry().stop();
    Tick();  // settles what earlier tests left in the groups' bookkeeping
  }

  static std::unique_ptr<BrimelStavemark> MakeInstance(int group = 1, const std::string& trackName = "")
  {
    auto instance = MakePlug(iplug::InstanceInfo{});
    SetParam(*instance, kGroupID, group);
    instance->mGroupChanged = false;
    std::lock_guard lock(instance->mInstanceMutex);
    instance->mTrackName = trackName;
    return instance;
  }

  // A parameter change as the host makes it.
  static void SetParam(BrimelStavemark& instance, int param, double value)
  {
    instance.GetParam(param)->Set(value);
    instance.OnParamChange(param, iplug::kHost, 0);
  }

  static int OffsetParam(int source) { return kSourceOffset0 + source; }

  // The state a published learn result leaves: learned, not armed, its level and own gain.
  static void Learn(BrimelStavemark& instance, int source, double inputLUFS, double baseGainDB)
  {
    instance.mLearnResult.referenceBandLUFS = inputLUFS;
    instance.mLearnResult.inputNormalizationDB = 0.0;
    instance.mLearnResult.referenceBandIndex = 2;
    instance.mLearnResult.source = source;
    instance.mEngineGainDB = baseGainDB;
    instance.mLearnArmed = false;
    instance.mLearned = true;
  }

  // One monitor tick at `secondsFromNow` on the test's clock; returns what it printed.
  std::string Tick(double secondsFromNow = 0.0)
  {
    testing::internal::CaptureStdout();
    GetGroupRegistry().tick(mStart + std::chrono::duration_cast<GroupRegistry::Clock::duration>(
                                       std::chrono::duration<double>(secondsFromNow)));
    return testing::internal::GetCapturedStdout();
  }

  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  const GroupRegistry::Clock::time_point mStart = GroupRegistry::Clock::now();
};
