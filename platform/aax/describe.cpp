/*
 * Turns the framework's description inputs into the forms that AAX registration uses.
 * ParseChannelIOStr splits a channel-I/O text into bus lists, one per configuration, and keeps
 * running maxima of channel totals and bus counts. StaticDescribe copies a setup record into an
 * AAX_SComponent that owns its strings, clamping counts and turning null texts into empty ones,
 * and then hands it to the descriptor.
 */
#include "platform/aax/describe.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>

namespace iplug
{

namespace
{

std::vector<std::string_view> Split(std::string_view text, char separator)
{
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true)
  {
    const std::size_t end = text.find(separator, start);
    // When no separator is left, end is npos and substr takes the rest of the text. So n
    // separators always give n + 1 parts, empty ones included: "2..2" gives "2", "", "2".
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos)
      return parts;
    start = end + 1;
  }
}

std::optional<std::vector<int>> ParseBuses(std::string_view text)
{
  std::vector<int> buses;
  for (std::string_view bus : Split(text, '.'))
  {
    if (bus == "*")
    {
      buses.push_back(kWildcardChannels);
      continue;
    }
    int channels = 0;
    const auto [end, error] = std::from_chars(bus.data(), bus.data() + bus.size(), channels);
    // The whole bus must parse as a non-negative number. "2x", "-1", an empty bus or an
    // overflowing number makes the whole side invalid.
    if (bus.empty() || error != std::errc{} || end != bus.data() + bus.size() || channels < 0)
      return std::nullopt;
    buses.push_back(channels);
  }
  return buses;
}

int TotalChannels(const std::vector<int>& buses)
{
  // A wildcard bus counts as zero channels, so "*.2" totals 2.
  return std::accumulate(buses.begin(), buses.end(), 0,
                         [](int sum, int channels) { return sum + std::max(channels, 0); });
}

} // namespace

int ParseChannelIOStr(std::string_view text, std::vector<IOConfig>& configs, IOConfigLimits& limits)
{
  configs.clear();
  // Both outputs are reset first, so a text that is empty or wholly malformed gives no
  // configurations and all-zero limits.
  limits = IOConfigLimits{};
  for (std::string_view config : Split(text, ' '))
  {
    // Only the first dash splits. In "1-2-3" the outputs are "2-3", which fails to parse, so that
    // configuration is dropped.
    const std::size_t dash = config.find('-');
    if (config.empty() || dash == std::string_view::npos)
      continue;
    auto inputs = ParseBuses(config.substr(0, dash));
    auto outputs = ParseBuses(config.substr(dash + 1));
    if (!inputs || !outputs)
      continue;
    // Each limit is a separate maximum and may come from a different configuration: "1-2 4-1"
    // gives 4 input channels and 2 output channels.
    limits.maxInputChannels = std::max(limits.maxInputChannels, TotalChannels(*inputs));
    limits.maxOutputChannels = std::max(limits.maxOutputChannels, TotalChannels(*outputs));
    limits.maxInputBuses = std::max(limits.maxInputBuses, static_cast<int>(inputs->size()));
    limits.maxOutputBuses = std::max(limits.maxOutputBuses, static_cast<int>(outputs->size()));
    configs.push_back(IOConfig{std::move(*inputs), std::move(*outputs)});
  }
  return static_cast<int>(configs.size());
}

aax::AAX_Result StaticDescribe(aax::AAX_IEffectDescriptor* descriptor,
                               const aax::AAX_SIPlugSetupInfo& setup)
{
  if (!descriptor)
    return aax::AAX_ERROR_NULL_OBJECT;
  auto text = [](const char* value) { return std::string(value ? value : ""); };
  aax::AAX_SComponent component;
  component.needsGlobalMIDI = setup.mNeedsGlobalMIDI;
  component.globalMIDINodeName = text(setup.mGlobalMIDINodeName);
  component.globalMIDIEventMask = setup.mGlobalMIDIEventMask;
  component.needsInputMIDI = setup.mNeedsInputMIDI;
  component.inputMIDINodeName = text(setup.mInputMIDINodeName);
  component.inputMIDIChannelMask = setup.mInputMIDIChannelMask;
  component.numAdditionalInputMIDINodes =
      std::clamp(setup.mNumAdditionalInputMIDINodes, 0, aax::kMaxAdditionalMIDINodes);
  component.needsOutputMIDI = setup.mNeedsOutputMIDI;
  component.outputMIDINodeName = text(setup.mOutputMIDINodeName);
  component.outputMIDIChannelMask = setup.mOutputMIDIChannelMask;
  component.needsTransport = setup.mNeedsTransport;
  component.transportNodeName = text(setup.mTransportMIDINodeName);
  // Meter ids are copied only when the pointer is set. mNumMeters then gives how many are read,
  // and a negative count is read as none.
  if (setup.mMeterIDs)
    component.meterIDs.assign(setup.mMeterIDs, setup.mMeterIDs + std::max(setup.mNumMeters, 0));
  // Clamping keeps the loop inside the fixed-size arrays: a negative count gives no stems, and a
  // larger count stops at kMaxAuxOutputStems.
  const int auxStems = std::clamp(setup.mNumAuxOutputStems, 0, aax::kMaxAuxOutputStems);
  for (int i = 0; i < auxStems; ++i)
  {
    component.auxOutputStemNames.push_back(text(setup.mAuxOutputStemNames[i]));
    component.auxOutputStemFormats.push_back(setup.mAuxOutputStemFormats[i]);
  }
  component.hybridInputStemFormat = setup.mHybridInputStemFormat;
  component.hybridOutputStemFormat = setup.mHybridOutputStemFormat;
  component.inputStemFormat = setup.mInputStemFormat;
  component.outputStemFormat = setup.mOutputStemFormat;
  component.useHostGeneratedGUI = setup.mUseHostGeneratedGUI;
  component.canBypass = setup.mCanBypass;
  component.wantsSideChain = setup.mWantsSideChain;
  component.manufacturerID = setup.mManufacturerID;
  component.productID = setup.mProductID;
  component.pluginID = setup.mPluginID;
  component.audiosuiteID = setup.mAudiosuiteID;
  component.multiMonoSupport = setup.mMultiMonoSupport;
  component.latency = setup.mLatency;
  // The component holds copies of every text, so the record's borrowed strings need to live only
  // until this call returns.
  return descriptor->AddComponent(component);
}

} // namespace iplug
