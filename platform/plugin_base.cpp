/*
 * Implements the plug-in base's defaults and the paths the format wrapper drives. A host's
 * parameter sets pass through the host-value mirror before OnParamChange, so that echoes of known
 * values are ignored. Editor edits set the parameter and then tell the component handler.
 * Audio-thread requests for the editor are bits in a 64-bit mask that the idle timer drains.
 * Processor facts are relaxed atomics shared between threads, and the track name sits behind a
 * mutex. State is one double per parameter in index order, and a preset holds such a chunk.
 */
#include "platform/plugin_base.h"

#include "platform/vst3/string128.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace iplug
{

void PassThrough(double** inputs, double** outputs, int nFrames,
                 int nChannels) STAVEMARK_NONBLOCKING
{
  // memmove copies each channel's frames, and a channel whose output is its input is skipped.
  for (int c = 0; c < nChannels; ++c)
    if (outputs[c] != inputs[c])
      std::memmove(outputs[c], inputs[c], sizeof(double) * static_cast<std::size_t>(nFrames));
}

Plugin::Plugin(const Config& config, const InstanceInfo& info)
  : WebViewEditorDelegate(config.nParams, config.editorWidth, config.editorHeight,
                          *info.identity)
  , mConfig(config)
  , mHostName(info.hostName)
{
  // Takes the identity of the deliverable that loaded the instance, so GetIdentity reports it
  // rather than the configuration's default.
  mConfig.identity = info.identity;
}

Plugin::~Plugin() = default;

void Plugin::ProcessBlock(double** inputs, double** outputs, int nFrames) STAVEMARK_NONBLOCKING
{
  PassThrough(inputs, outputs, nFrames, NOutChansConnected());
}

void Plugin::OnParamChange(int paramIdx, EParamSource /*source*/, int /*sampleOffset*/)
{
  // Forwards to the one-argument overload, so a plug-in that overrides only that overload still
  // sees changes from every source.
  OnParamChange(paramIdx);
}

bool Plugin::SerializeState(IByteChunk& chunk) const
{
  return SerializeParams(chunk);
}

int Plugin::UnserializeState(const IByteChunk& chunk, int startPos)
{
  return UnserializeParams(chunk, startPos);
}

int Plugin::RestorableStateEnd(const IByteChunk& chunk, int startPos) const
{
  // A start outside the chunk is returned unchanged, so nothing counts as restorable.
  if (startPos < 0 || startPos > chunk.Size())
    return startPos;
  // Counts the whole doubles after startPos, with at most one per parameter. For example, 3
  // parameters and 20 remaining bytes give 2 values, so the end is startPos + 16.
  const int values = std::min(NParams(), (chunk.Size() - startPos) / int{sizeof(double)});
  return startPos + values * int{sizeof(double)};
}

std::int32_t Plugin::getParameterCount()
{
  return NParams();
}

vst3::tresult Plugin::getParameterInfo(std::int32_t index, v3_param_info& info)
{
  if (index < 0 || index >= NParams())
    return vst3::kResultFalse;
  const IParam& param = *GetParam(index);
  info = {};
  info.param_id = static_cast<vst3::ParamID>(index);
  vst3::CopyToUtf16(param.Name(), info.title);
  vst3::CopyToUtf16(param.Name(), info.short_title);
  vst3::CopyToUtf16(param.Label(), info.units);
  const double span = param.GetMax() - param.GetMin();
  // Only non-double types report steps, as the span divided by the step and rounded. For example,
  // an int from 0 to 10 with step 1 gives 10.
  if (param.Type() != IParam::kTypeDouble && param.GetStep() > 0.0)
    info.step_count = static_cast<std::int32_t>(std::lround(span / param.GetStep()));
  info.default_normalised_value = param.ToNormalized(param.GetDefault());
  if (param.CanAutomate())
    info.flags |= V3_PARAM_CAN_AUTOMATE;
  if (param.Type() == IParam::kTypeEnum)
    info.flags |= V3_PARAM_IS_LIST;
  return vst3::kResultOk;
}

vst3::tresult Plugin::setChannelContextInfos(v3_attribute_list** list)
{
  if (!list)
    return vst3::kInvalidArgument;
  v3_str_128 name = {};
  // A failed lookup leaves the name empty, so the stored track name is cleared rather than kept.
  if (v3_cpp_obj(list)->get_string(list, v3_channel_name_key, name, sizeof(name)) !=
      vst3::kResultOk)
    name[0] = 0;
  std::lock_guard lock(mTrackNameMutex);
  mTrackName = vst3::Utf16ToUtf8(name, std::size(name));
  return vst3::kResultOk;
}

std::string Plugin::GetTrackName() const
{
  std::lock_guard lock(mTrackNameMutex);
  return mTrackName;
}

void Plugin::SetupProcessing(double sampleRate, int blockSize, int nChannels)
{
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
  mBlockSize.store(blockSize, std::memory_order_relaxed);
  mChannelsConnected.store(nChannels, std::memory_order_relaxed);
  // OnReset runs after the stores so that it reads the new rate, block size and channel count.
  OnReset();
}

void Plugin::ProcessBuffers(double** inputs, double** outputs, int nFrames, int nChannels,
                            bool transportRunning) STAVEMARK_NONBLOCKING
{
  // The channel count is stored even while bypassed, but the transport flag below updates only for
  // processed blocks.
  mChannelsConnected.store(nChannels, std::memory_order_relaxed);
  if (GetBypassed())
  {
    PassThrough(inputs, outputs, nFrames, nChannels);
    return;
  }
  mTransportRunning.store(transportRunning, std::memory_order_relaxed);
  ProcessBlock(inputs, outputs, nFrames);
}

bool Plugin::SetParameterFromHost(int paramIdx, double normalized, int sampleOffset)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return false;
  IParam& param = *GetParam(paramIdx);
  const double before = param.Value();
  // Checked before the set: whether the host already held the value the parameter had until now.
  const bool hostKnewIt = mHostValues.Knows(paramIdx, before);
  param.SetNormalized(normalized);
  // Hosts hand their controls' values back to the plug-in: a value the host was told changes
  // nothing, so a finer value behind it (the group's exact gain) stays in force.
  if (hostKnewIt && param.Value() == before)
    return true;
  // Records the constrained value as the host's, so TellHostOfOwnValues does not send it back.
  mHostValues.Record(paramIdx, param.Value());
  OnParamChange(paramIdx, kHost, sampleOffset);
  return true;
}

void Plugin::StartHostValueMirror()
{
  // Sets one bit per listed ID below the mirror's limit. For example, IDs 0, 1 and 3 give the mask
  // 0b1011.
  std::uint64_t listed = 0;
  for (std::int32_t index = 0; index < getParameterCount(); ++index)
  {
    v3_param_info info{};
    if (getParameterInfo(index, info) == vst3::kResultOk &&
        info.param_id < static_cast<vst3::ParamID>(HostValueMirror::kMaxParams))
      listed |= std::uint64_t{1} << info.param_id;
  }
  mHostValues.SetListed(listed);
  // Present values count as known to the host, so nothing is told until the plug-in changes a
  // value itself.
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
    mHostValues.Record(paramIdx, GetParam(paramIdx)->Value());
}

void Plugin::OnIdleTimer()
{
  OnIdleTimer(std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count());
}

void Plugin::OnIdleTimer(std::int64_t steadyNanoseconds)
{
  mIdleTickTime = steadyNanoseconds;
  OnEditorIdle();
  OnIdle();
  // The exchange takes and clears the mask in one step, so a mark made during the sends waits for
  // the next tick. The value sent is read now, and the shift stops the loop after the highest
  // mark; for example, 0b101 sends parameters 0 and 2.
  std::uint64_t marked = mParamsMarkedForEditor.exchange(0);
  for (int paramIdx = 0; marked != 0; ++paramIdx, marked >>= 1)
    if (marked & 1)
      SendParameterValueFromDelegate(paramIdx, GetNormalized(paramIdx), true);
}

bool Plugin::SerializeParams(IByteChunk& chunk) const
{
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
    chunk.Put(GetParam(paramIdx)->Value());
  return true;
}

int Plugin::UnserializeParams(const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
  {
    IParam& param = *GetParam(paramIdx);
    double value = 0.0;
    // A negative result ends the reading, and the parameters after that point keep their current
    // values. Set rounds and clamps each value it stores.
    const int next = chunk.Get(value, pos);
    if (next < 0)
      break;
    param.Set(value);
    pos = next;
  }
  // Handlers run only once every value is in place, and they run for all parameters, including any
  // that were not read.
  for (int paramIdx = 0; paramIdx < NParams(); ++paramIdx)
    OnParamChange(paramIdx, kPresetRecall, -1);
  return pos;
}

void Plugin::MakeDefaultPreset(const char* name, int nPresets)
{
  for (int i = 0; i < nPresets; ++i)
  {
    Preset preset{name ? name : "Empty", {}};
    SerializeParams(preset.values);
    mPresets.push_back(std::move(preset));
  }
}

void Plugin::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  if (mHostHandler && paramIdx >= 0 && paramIdx < NParams())
    v3_cpp_obj(mHostHandler)->begin_edit(mHostHandler, static_cast<vst3::ParamID>(paramIdx));
}

void Plugin::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  // The parameter is set first so the host receives the constrained normalised value.
  GetParam(paramIdx)->SetNormalized(normalizedValue);
  if (mHostHandler)
  {
    v3_cpp_obj(mHostHandler)
        ->perform_edit(mHostHandler, static_cast<vst3::ParamID>(paramIdx), GetNormalized(paramIdx));
    // Recorded only when a handler exists, because only then did the host learn the value.
    mHostValues.Record(paramIdx, GetParam(paramIdx)->Value());
  }
  OnParamChange(paramIdx, kUI, -1);
}

void Plugin::SetParameterFromPlugin(int paramIdx, double normalizedValue)
{
  if (paramIdx < 0 || paramIdx >= NParams())
    return;
  // There is no host call and no mirror record here, so TellHostOfOwnValues later finds the value
  // unknown and reports it.
  GetParam(paramIdx)->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kDelegate, -1);
}

void Plugin::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (mHostHandler && paramIdx >= 0 && paramIdx < NParams())
    v3_cpp_obj(mHostHandler)->end_edit(mHostHandler, static_cast<vst3::ParamID>(paramIdx));
}

void Plugin::QueueParameterValueForEditor(int paramIdx) STAVEMARK_NONBLOCKING
{
  // The mask has 64 bits, so only indices below 64 can be queued.
  if (paramIdx >= 0 && paramIdx < NParams() && paramIdx < 64)
    mParamsMarkedForEditor.fetch_or(std::uint64_t{1} << paramIdx);
}

} // namespace iplug
