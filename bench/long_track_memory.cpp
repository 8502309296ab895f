// Peak memory of learning one long mono track, per sample, beside the 4 bytes per sample the
// capture keeps. The track is generated block by block and captured as the capture worker
// does, then analysed offline; optionally the whole offline host run is measured as well, on
// the same track written to a file.
//
// usage: long_track_memory [--minutes M] [--max-bytes-per-sample B] [--host PATH]
//   --minutes M                length of the track (default 60)
//   --max-bytes-per-sample B   fail (exit 1) when the analysis side grows by more than B
//   --host PATH                also run this stavemark-host on the track and report its peak

#include "analysis/captured_audio.h"
#include "analysis/learn_analyzer.h"
#include "bench_signals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

struct Options
{
  double minutes = 60.0;
  double maxBytesPerSample = 0.0; // 0: no limit
  std::string host;
};

Options parse(int argc, char** argv)
{
  Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    if (i + 1 >= argc)
      throw std::invalid_argument(arg + ": value missing");
    const std::string value = argv[++i];
    if (arg == "--minutes")
      options.minutes = std::stod(value);
    else if (arg == "--max-bytes-per-sample")
      options.maxBytesPerSample = std::stod(value);
    else if (arg == "--host")
      options.host = value;
    else
      throw std::invalid_argument(arg + ": unknown option");
  }
  if (!(options.minutes > 0.0))
    throw std::invalid_argument("--minutes: must be above 0");
  return options;
}

// A field of /proc/self/status in bytes (the kernel gives kB).
double statusBytes(const std::string& field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::stod(line.substr(field.size() + 1)) * 1024.0;
  throw std::runtime_error("/proc/self/status has no " + field);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Captures the track as the capture worker does: 512-frame slots, every one above threshold.
void capture(CapturedAudio& audio, std::size_t frames)
{
  MonoProgramme programme(kRate);
  CaptureSlot slot{};
  slot.hasAudio = true;
  slot.sampleRate = kRate;
  slot.channels = 1;
  float block[CaptureSlot::kFrames];
  for (std::size_t position = 0; position < frames; position += CaptureSlot::kFrames)
  {
    slot.frames =
        static_cast<uint32_t>(std::min<std::size_t>(CaptureSlot::kFrames, frames - position));
    programme.next(block, slot.frames);
    std::copy_n(block, slot.frames, slot.samples[0]);
    audio.append(slot, 1);
  }
}

void printResults(LearnAnalyzer& analyzer, bool succeeded)
{
  std::printf("results: %s, normalisation %.17g dB, reference band %d, bands",
              succeeded ? "ok" : "failed", analyzer.mInputNormalizationDB.load(),
              analyzer.getReferenceBandIndex());
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
    std::printf(" %.17g", analyzer.getFlatBandLoudness(b));
  std::printf("\n        gains");
  for (int b = 0; b < LearnAnalyzer::kNumBands; ++b)
    std::printf(" %.17g", analyzer.getBandGain(b));
  std::printf(", high-pass %g Hz\n", analyzer.getHighPassFrequency());
}

// Capture and analysis in this process; returns the growth of the peak resident memory per
// sample above what the process held before the capture.
double measureAnalysis(std::size_t frames)
{
  const double before = statusBytes("VmRSS");
  const auto samples = static_cast<double>(frames);
  CapturedAudio audio;
  capture(audio, frames);
  const double captureBytes = static_cast<double>(audio.bytesHeld());

  LearnAnalyzer analyzer;
  analyzer.setTimeout(false, 0);
  analyzer.setChannelCount(1);
  analyzer.setSampleRate(kRate);
  const auto start = std::chrono::steady_clock::now();
  const bool succeeded = analyzer.runOfflineLearn(audio, nullptr, 0);
  const double seconds = secondsSince(start);

  const double peak = statusBytes("VmHWM");
  const double growth = (peak - before) / samples;
  std::printf("capture: %.2f bytes per sample\n", captureBytes / samples);
  std::printf("analysis side: peak %.1f MiB, %.2f bytes per sample; %.2f bytes per sample above "
              "the %.1f MiB held before the capture\n",
              peak / kBytesPerMiB, peak / samples, growth, before / kBytesPerMiB);
  std::printf("analysis time: %.2f s, %.0fx real time\n", seconds, samples / kRate / seconds);
  printResults(analyzer, succeeded);
  return growth;
}

// Writes the track as a 32-bit float WAV, block by block.
void writeTrack(const std::string& path, std::size_t frames)
{
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  MonoProgramme programme(kRate);
  std::vector<float> block(65536);
  for (std::size_t position = 0; position < frames; position += block.size())
  {
    const std::size_t count = std::min(block.size(), frames - position);
    programme.next(block.data(), count);
    if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(count)) !=
        static_cast<sf_count_t>(count))
    {
      sf_close(file);
      throw std::runtime_error(path + ": write failed");
    }
  }
  sf_close(file);
}

// Runs the offline host on the track, rendering it too, and reports the child's peak.
void measureHost(const std::string& host, std::size_t frames)
{
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("long_track_memory." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string track = (dir / "programme.wav").string();
  const std::string out = (dir / "out").string();
  writeTrack(track, frames);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0)
  {
    std::freopen("/dev/null", "w", stdout);
    execl(host.c_str(), host.c_str(), "--out", out.c_str(), track.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child)
    throw std::runtime_error("cannot run " + host);
  const double seconds = secondsSince(start);
  std::filesystem::remove_all(dir);

  const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  std::printf("host run: peak %.1f MiB, %.2f bytes per sample (exit %d, %.0f s)\n",
              peak / kBytesPerMiB, peak / static_cast<double>(frames),
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds);
}
} // namespace

int main(int argc, char** argv)
{
  try
  {
    const Options options = parse(argc, argv);
    const auto frames = static_cast<std::size_t>(options.minutes * 60.0 * kRate);
    std::printf("track: %.1f min mono %d Hz, %zu samples\n", options.minutes, kRate, frames);
    std::fflush(stdout);
    // The host runs first, while this process is still small: a child's peak includes what it
    // shared with its parent until it started the host.
    if (!options.host.empty())
      measureHost(options.host, frames);
    const double growth = measureAnalysis(frames);
    if (options.maxBytesPerSample > 0.0 && growth > options.maxBytesPerSample)
    {
      std::printf("FAILED: the analysis side grew by %.2f bytes per sample, above %.2f\n", growth,
                  options.maxBytesPerSample);
      return 1;
    }
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "long_track_memory: %s\n", error.what());
    return 2;
  }
  return 0;
}
