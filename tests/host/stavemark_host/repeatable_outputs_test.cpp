// Two runs of one stavemark-host command write the same bytes: every processed track and the
// report. A batch checked by its hashes, or two renders nulled against each other, then show a
// difference only where there is one.

#include "host/tracks/audio_file.h"
#include "host/tracks/demo_tracks.h"
#include "tests/folder_fingerprint.h"
#include "tests/host/start_host.h"
#include "tests/scratch_folder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// The host's own lines on standard output: the table. The plug-in's diagnostic lines, which
// start with '[', tell when the analyses finished and so differ between runs by nature.
std::string TableLines(const std::string& out)
{
  std::istringstream lines(out);
  std::string table;
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("["))
      table += line + "\n";
  return table;
}

struct HostRun
{
  int exitStatus = -1;
  std::string out;
  std::string err;
};

HostRun RunHost(const std::vector<std::string>& arguments, const fs::path& folder)
{
  const fs::path out = folder / "stdout.txt";
  const fs::path err = folder / "stderr.txt";
  HostRun run;
  const pid_t child = StartHost(arguments, out, err);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.exitStatus = WEXITSTATUS(status);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// A track whose sound lies above the analysed bands: it is left out of the group.
AudioTrack HighTone(double rate, double seconds)
{
  AudioTrack track;
  track.name = "hats";
  track.sampleRate = rate;
  const auto frames = static_cast<std::size_t>(rate * seconds);
  track.channels.assign(1, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    track.channels[0][i] =
      static_cast<float>(0.3 * std::sin(2.0 * M_PI * 12000.0 * static_cast<double>(i) / rate));
  return track;
}

struct RepeatCase
{
  const char* name;
  std::vector<AudioTrack> tracks; // written as files and given to the host; none: the demo
};
} // namespace

TEST(RepeatableOutputs, TwoRunsOfOneCommandWriteTheSameBytes)
{
  const auto demo44 = SynthesizeDemoTracks(44100.0, 6.0);
  const auto demo96 = SynthesizeDemoTracks(96000.0, 6.0);
  const std::vector<RepeatCase> cases = {
    {"the demo", {}},
    {"tracks at 44.1 and 96 kHz", {demo44[0], demo44[1], demo96[2], demo96[3]}},
    {"a track left out of the group", {HighTone(48000.0, 6.0), demo44[2], demo96[3]}},
  };
  for (const RepeatCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    const ScratchFolder scratch("stavemark-repeat");
    const fs::path tracks = scratch.path() / "tracks";
    fs::create_directory(tracks);
    std::vector<std::string> files;
    for (const AudioTrack& track : c.tracks)
    {
      files.push_back((tracks / (track.name + ".wav")).string());
      WriteWaveFile(files.back(), track);
    }

    std::vector<HostRun> runs;
    for (const char* name : {"first", "second"})
    {
      const fs::path folder = scratch.path() / name;
      fs::create_directory(folder);
      std::vector<std::string> arguments = {"--out", (folder / "out").string(), "--report",
                                            (folder / "report.json").string()};
      arguments.insert(arguments.end(), files.begin(), files.end());
      runs.push_back(RunHost(arguments, folder));
      ASSERT_EQ(runs.back().exitStatus, 0) << runs.back().err;
    }

    const fs::path first = scratch.path() / "first";
    const fs::path second = scratch.path() / "second";
    EXPECT_TRUE(FolderUnchanged(second / "out", TakeFingerprint(first / "out")));
    EXPECT_EQ(ReadFile(second / "report.json"), ReadFile(first / "report.json"));
    EXPECT_EQ(TableLines(runs[1].out), TableLines(runs[0].out));
    // Still what the host promises and players read: 32-bit float WAV.
    for (const auto& entry : fs::directory_iterator(second / "out"))
    {
      SF_INFO info{};
      SNDFILE* file = sf_open(entry.path().c_str(), SFM_READ, &info);
      ASSERT_NE(file, nullptr) << entry.path() << ": " << sf_strerror(nullptr);
      EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << entry.path();
      sf_close(file);
    }
  }
}
