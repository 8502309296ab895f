// The offline host renders only once every instance's gain is in force, also on a machine so
// busy that its audio thread is held back for several idle ticks.

#include "tests/host/host_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

TEST(RenderUnderLoad, RenderedTracksCarryTheGainsTheirStatusesReport)
{
  const auto tracks = NumberedCopies(DemoTracks({"snare", "bass", "voice"}, 48000.0, 2.0), 12);
  for (int round = 0; round < 3; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    HostSession session(Deliverable(), tracks, {});
    {
      BusyCores busy;
      session.play();
      session.waitUntilApplied();
    }
    const std::vector<AudioTrack> rendered = session.render();
    const std::vector<double> gains = TargetGains(session.statuses());
    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
      const double expected = std::pow(10.0, gains[t] / 20.0);
      const std::vector<float>& in = tracks[t].channels[0];
      const std::vector<float>& out = rendered[t].channels[0];
      std::size_t wrong = 0;
      std::size_t first = in.size();
      for (std::size_t i = 0; i < in.size(); ++i)
        if (std::fabs(in[i]) > 1e-3f && std::fabs(out[i] / in[i] - expected) > 2e-4 * expected)
        {
          first = std::min(first, i);
          ++wrong;
        }
      EXPECT_EQ(wrong, 0u) << tracks[t].name << ": the gain at frame " << first << " is "
                           << (first < in.size() ? out[first] / in[first] : 0.0f)
                           << ", its status says " << expected;
    }
  }
}
