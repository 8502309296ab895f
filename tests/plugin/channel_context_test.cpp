/*
 * Checks how an instance takes a track name from the host's channel context: the name it keeps,
 * the line it logs to stdout and the source hint it derives. Announce wraps a name, or none, in a
 * TrackContext, calls setChannelContextInfos and returns whatever was printed during the call.
 */
#include <cstdio>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/hosting/track_context.h"
#include "plugin_test_support.h"

namespace
{

class ChannelContext : public ::testing::Test
{
protected:
  std::string Announce(BrimelStavemark& instance, std::optional<std::string> name)
  {
    TrackContext context(std::move(name));
    testing::internal::CaptureStdout();
    EXPECT_EQ(instance.setChannelContextInfos(context.Interface()), vst3::kResultOk);
    // Flushes stdout so that buffered text is inside the capture before it is read back.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  ScopedDataHome home;
  RecordingStavemark plugin;
};

TEST_F(ChannelContext, KeepsTheNameAndHintsItsSourceClass)
{
  // The tab is stored and printed as a space, and the name classifies as kick, which raises both
  // the hint and track type flags.
  const std::string line = Announce(plugin, "Kick\tIn");
  EXPECT_EQ(line, "[BrimelStavemark] track Kick In (instance #" + std::to_string(plugin.mLogID) +
                    "): name classification=kick\n");
  {
    std::lock_guard lock(plugin.mInstanceMutex);
    EXPECT_EQ(plugin.mTrackName, "Kick In");
  }
  EXPECT_EQ(plugin.mSourceHint, kSourceKick);
  EXPECT_TRUE(plugin.mSourceHintChanged);
  EXPECT_TRUE(plugin.mTrackTypeChanged);

  // The flag is cleared by hand so the next call is seen to raise it again.
  plugin.mSourceHintChanged = false;
  EXPECT_NE(Announce(plugin, "Guitar Vocal").find("name classification=unknown; audio fallback\n"),
            std::string::npos);
  // An unrecognised name sets the hint to -1 and logs the audio fallback.
  EXPECT_EQ(plugin.mSourceHint, -1);
  EXPECT_TRUE(plugin.mSourceHintChanged);
}

TEST_F(ChannelContext, NoNameIsUnavailable)
{
  Announce(plugin, "Snare");
  const std::string line = Announce(plugin, std::nullopt);
  EXPECT_NE(line.find("track <unavailable> (instance #"), std::string::npos);
  EXPECT_NE(line.find("name classification=unknown; audio fallback"), std::string::npos);
  std::lock_guard lock(plugin.mInstanceMutex);
  EXPECT_EQ(plugin.mTrackName, "");
  EXPECT_EQ(plugin.mSourceHint, -1);
}

TEST_F(ChannelContext, LongNameIsCutOnAWholeCharacter)
{
  // 119 bytes, then "é" across the cut at 120 bytes.
  const std::string name = std::string(100, 'x') + " Bass " + std::string(13, 'y') + "\xC3\xA9" + "z";
  Announce(plugin, name);
  EXPECT_EQ(plugin.mSourceHint, kSourceBass);
  std::lock_guard lock(plugin.mInstanceMutex);
  // The whole é is dropped rather than half of it, and the earlier "Bass" still sets the bass
  // hint.
  EXPECT_EQ(plugin.mTrackName, name.substr(0, 119));
}

TEST_F(ChannelContext, AaxBuildsHaveNoListener)
{
  BrimelStavemark aax(iplug::InstanceInfo{&kAAXMacIdentity, {}});
  TrackContext context(std::string("Kick"));
  // An AAX instance answers kNotImplemented and leaves the hint and its flag as they were.
  EXPECT_EQ(aax.setChannelContextInfos(context.Interface()), vst3::kNotImplemented);
  EXPECT_EQ(aax.mSourceHint, -1);
  EXPECT_FALSE(aax.mSourceHintChanged);
}

} // namespace
