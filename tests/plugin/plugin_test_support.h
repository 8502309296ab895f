#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/brimel_stavemark.h"
#include "tests/scratch_folder.h"

// Points the per-user folder at a fresh temporary folder for the test's life.
class ScopedDataHome
{
public:
  ScopedDataHome() { ::setenv("XDG_DATA_HOME", mRoot.path().c_str(), 1); }
  const std::filesystem::path& root() const { return mRoot.path(); }
  std::filesystem::path folder() const { return mRoot.path() / "BrimelStavemark"; }

private:
  ScratchFolder mRoot;
};

// An instance whose editor scripts are recorded instead of reaching a web view.
class RecordingStavemark : public BrimelStavemark
{
public:
  RecordingStavemark() : BrimelStavemark(iplug::InstanceInfo{}) {}
  void EvaluateJavaScript(std::string_view script) override { scripts.emplace_back(script); }

  std::vector<std::string> scripts;
};

// Planar audio for a few channels, with the pointer arrays block processing takes.
struct AudioBuffers
{
  AudioBuffers(int channels, int frames, double value = 0.0)
    : in(channels, std::vector<double>(frames, value)), out(channels, std::vector<double>(frames))
  {
    for (int c = 0; c < channels; ++c)
    {
      inPtr.push_back(in[c].data());
      outPtr.push_back(out[c].data());
    }
  }
  int frames() const { return static_cast<int>(in.front().size()); }
  int channels() const { return static_cast<int>(in.size()); }
  void ProcessThrough(iplug::Plugin& plugin, bool playing = false)
  {
    plugin.ProcessBuffers(inPtr.data(), outPtr.data(), frames(), channels(), playing);
  }

  std::vector<std::vector<double>> in;
  std::vector<std::vector<double>> out;
  std::vector<double*> inPtr;
  std::vector<double*> outPtr;
};

// Sets a parameter from its plain value, as the host does.
inline void SetPlain(iplug::Plugin& plugin, int paramIdx, double value)
{
  plugin.SetParameterFromHost(paramIdx, plugin.GetParam(paramIdx)->ToNormalized(value), 0);
}
