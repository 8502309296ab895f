#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_chunk.h"
#include "platform/editor/delegate.h"
#include "platform/editor/web_view_delegate.h"
#include "platform/host_value_mirror.h"
#include "platform/iparam.h"
#include "platform/nonblocking.h"
#include "platform/plugin_config.h"
#include "platform/vst3/interfaces.h"

namespace iplug
{

// Where a parameter change came from. kReset is a reset of every parameter to its default.
enum EParamSource
{
  kReset = 0,
  kHost,
  kPresetRecall,
  kUI,
  kDelegate,
  kRecompile,
  kUnknown,
};

// Copies each channel's input to its output (nothing to do where they are the same buffer).
void PassThrough(double** inputs, double** outputs, int nFrames,
                 int nChannels) STAVEMARK_NONBLOCKING;

// The plug-in framework's base: configuration, processor facts, bypass, presets, the binary
// parameter restore and the host side of the editor's edits; the parameters and the editor
// come from its web-view editor delegate. A plug-in derives from
// it and overrides the operations under "Overridden by the plug-in"; a format wrapper (such
// as the VST 3 instance) drives it through the operations under "Called by the format wrapper".
class Plugin : public WebViewEditorDelegate
{
public:
  Plugin(const Config& config, const InstanceInfo& info);
  ~Plugin() override;

  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // --- Overridden by the plug-in
  // Audio thread. The default passes input to output.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames) STAVEMARK_NONBLOCKING;
  // The sample rate or block size was set.
  virtual void OnReset() {}
  virtual void OnParamChange(int paramIdx, EParamSource source, int sampleOffset);
  virtual void OnParamChange(int /*paramIdx*/) {}
  // Main thread, every 50 ms for the life of the instance.
  virtual void OnIdle() {}
  // The default writes and reads the binary parameter values. UnserializeState returns the
  // position after the state it restored, or -1 when it refuses the chunk and changes nothing.
  virtual bool SerializeState(IByteChunk& chunk) const;
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  // What UnserializeState would return for the chunk, found without changing anything, so that
  // a caller can refuse a stream before the restore begins.
  virtual int RestorableStateEnd(const IByteChunk& chunk, int startPos) const;
  // VST 3 parameter listing; the default lists every parameter under its index.
  virtual std::int32_t getParameterCount();
  virtual vst3::tresult getParameterInfo(std::int32_t index, v3_param_info& info);
  // VST 3 channel context; the default keeps the track name (GetTrackName).
  virtual vst3::tresult setChannelContextInfos(v3_attribute_list** list);
  // The instance's status record as compact JSON; false when the plug-in has none.
  virtual bool WriteStatusJSON(std::string& /*json*/) { return false; }

  // --- Called by the format wrapper
  // Main thread: records the format and calls OnReset.
  void SetupProcessing(double sampleRate, int blockSize, int nChannels);
  // Audio thread: one block. While bypassed the input is copied to the output and
  // ProcessBlock is not called.
  void ProcessBuffers(double** inputs, double** outputs, int nFrames, int nChannels,
                      bool transportRunning) STAVEMARK_NONBLOCKING;
  // Sets a parameter from a normalised value and runs the parameter-change handling on the
  // calling thread, unless the value is the one the host already knew. False for an unknown
  // index.
  bool SetParameterFromHost(int paramIdx, double normalized, int sampleOffset);
  // Main thread, before the host is called: the parameters the host lists, their present
  // values taken as the host's.
  void StartHostValueMirror();
  // For each listed parameter whose value the plug-in set itself since the host last knew it:
  // tell(paramIdx, normalized) tells the host through the channel the calling thread may use
  // and returns whether it could; a value told is the host's from then on. Any thread.
  template <typename Tell>
  void TellHostOfOwnValues(Tell&& tell) STAVEMARK_NONBLOCKING
  {
    for (std::uint64_t listed = mHostValues.Listed(); listed != 0; listed &= listed - 1)
    {
      const int paramIdx = std::countr_zero(listed);
      const IParam& param = *GetParam(paramIdx);
      const double value = param.Value();
      if (!mHostValues.Knows(paramIdx, value) && tell(paramIdx, param.ToNormalized(value)))
        mHostValues.Record(paramIdx, value);
    }
  }
  // Main thread timer: the editor host's idle work, OnIdle, then sends the parameter values
  // queued for the editor. The tick's time (steady clock, nanoseconds) is IdleTickTime() while
  // it runs.
  void OnIdleTimer();
  void OnIdleTimer(std::int64_t steadyNanoseconds);
  // The VST 3 controller's component handler, told about every edit made in the editor;
  // null when the host withdrew it. The format wrapper holds the reference.
  void SetComponentHandler(v3_component_handler** handler) { mHostHandler = handler; }
  v3_component_handler** ComponentHandler() const { return mHostHandler; }

  // --- Edits from the editor: the host is told through the component handler.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  // Sets the parameter, tells the host and runs the parameter-change handling (kUI).
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  // A value the plug-in chooses on its own (not the user's gesture): sets the parameter and runs
  // the parameter-change handling (kDelegate); the host learns it as it learns every value
  // the plug-in sets itself, never as an edit it would record as automation.
  void SetParameterFromPlugin(int paramIdx, double normalizedValue);
  // The plug-in has no MIDI output: the message is only kept as the last one seen.
  void SendMidiMsgFromUI(const IMidiMsg& msg) override { mLastMidiFromUI = msg; }
  const IMidiMsg& LastMidiMsgFromUI() const { return mLastMidiFromUI; }

  // --- Parameters
  // The framework's normalised value: rounded, clamped, mapped to 0..1.
  double GetNormalized(int paramIdx) const { return GetParam(paramIdx)->GetNormalized(); }

  // Binary parameter values: one little-endian 64-bit float per parameter in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads values until the chunk runs out, then calls OnParamChange for every parameter with
  // kPresetRecall. Returns the position after the last value read.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // --- Presets
  // nPresets presets holding the current values, named name or "Empty" when none is given.
  void MakeDefaultPreset(const char* name, int nPresets);
  int NPresets() const { return static_cast<int>(mPresets.size()); }
  const std::string& GetPresetName(int index) const { return mPresets.at(index).name; }

  // --- Processor facts
  const Config& GetConfig() const { return mConfig; }
  const BuildIdentity& GetIdentity() const { return *mConfig.identity; }
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  int NInChansConnected() const { return mChannelsConnected.load(std::memory_order_relaxed); }
  int NOutChansConnected() const { return mChannelsConnected.load(std::memory_order_relaxed); }
  bool GetTransportIsRunning() const { return mTransportRunning.load(std::memory_order_relaxed); }
  // The host renders this block offline (an export): nothing waits on the audio thread, which
  // may block. Set by the format wrapper before each block.
  bool GetRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }
  void SetRenderingOffline(bool offline)
  {
    mRenderingOffline.store(offline, std::memory_order_relaxed);
  }
  const std::string& GetHostName() const { return mHostName; }
  // The name the host gives itself when it starts the instance, before any processing.
  void SetHostName(std::string name) { mHostName = std::move(name); }
  int GetTailSize() const { return mTailSize.load(std::memory_order_relaxed); }
  void SetTailSize(int samples) { mTailSize.store(samples, std::memory_order_relaxed); }
  bool GetBypassed() const { return mBypassed.load(); }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed); }
  // The track name the host reported (UTF-8), empty when none.
  std::string GetTrackName() const;

  // --- Editor
  // The time of the idle tick that is running (steady clock, nanoseconds). Main thread.
  std::int64_t IdleTickTime() const { return mIdleTickTime; }
  // Any thread, the audio thread included: only marks the parameter; the idle timer sends
  // its value as it then stands.
  void QueueParameterValueForEditor(int paramIdx) STAVEMARK_NONBLOCKING;
private:
  struct Preset
  {
    std::string name;
    IByteChunk values;
  };

  Config mConfig;
  std::string mHostName;
  std::vector<Preset> mPresets;
  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int> mBlockSize{512};
  std::atomic<int> mChannelsConnected{2};
  std::atomic<bool> mTransportRunning{false};
  std::atomic<bool> mRenderingOffline{false};
  std::atomic<int> mTailSize{0};
  std::atomic<bool> mBypassed{false};
  std::atomic<std::uint64_t> mParamsMarkedForEditor{0};
  v3_component_handler** mHostHandler = nullptr;
  HostValueMirror mHostValues;
  IMidiMsg mLastMidiFromUI;
  std::int64_t mIdleTickTime = 0;
  mutable std::mutex mTrackNameMutex;
  std::string mTrackName;
};

} // namespace iplug
