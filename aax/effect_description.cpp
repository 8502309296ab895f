/*
 * Describes one effect to an AAX host's collection. DescribeEffect adds the names split from
 * pluginName, then parses the channel I/O string into configurations; for each one,
 * FillAAXSetupInfo and StemFormatForChannels fill a setup record that StaticDescribe adds to the
 * descriptor. It then adds the two creation procedures and, only when every earlier step
 * succeeded, the effect itself. Results are ORed into one value, and each failure goes to the
 * host's assert handler with the line where it was seen. The maker name and the package version
 * are set whether or not the effect was added.
 */
#include "aax/effect_description.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// The description's source, as its failure reports name it.
constexpr const char* kDescribeSource = "IPlugAAX_Describe";
constexpr std::int32_t kAssertFlags = 1;

// The caller's __LINE__ goes into the host's report, so each report names the step that failed.
void ReportFailure(int line)
{
  aax::AAX_CHostServices::HandleAssertFailure(kDescribeSource, line, "err == AAX_SUCCESS",
                                              kAssertFlags);
}

// An empty bus list gives 0 channels, which StemFormatForChannels maps to no stem format.
int FirstBusChannels(const std::vector<int>& buses)
{
  return buses.empty() ? 0 : buses.front();
}

} // namespace

aax::AAX_EStemFormat StemFormatForChannels(int channels)
{
  // Packs the layout into the upper 16 bits and the channel count into the lower 16; for example,
  // stem(1, 2) is 0x00010002.
  auto stem = [](int layout, int count)
  { return (static_cast<std::uint32_t>(layout) << 16) | static_cast<std::uint32_t>(count); };
  switch (channels)
  {
  case 1:
    return stem(0, 1);
  case 2:
    return stem(1, 2);
  case 3:
    return stem(2, 3);
  case 4:
    return stem(14, 4);
  case 5:
    return stem(5, 5);
  case 6:
    return stem(6, 6);
  case 7:
    return stem(11, 7);
  case 8:
    return stem(12, 8);
  case 9:
    return stem(18, 9);
  case 10:
    return stem(13, 10);
  case 12:
    return stem(26, 12);
  case 16:
    return stem(19, 16);
  // The counts 0, 11, 13 to 15, above 16, and negative counts have no layout here.
  default:
    return aax::kStemFormatNone;
  }
}

void FillAAXSetupInfo(const iplug::IOConfig& config, aax::AAX_CTypeID nativeID,
                      aax::AAX_CTypeID audioSuiteID, aax::AAX_SIPlugSetupInfo& setup,
                      AuxStemNames& auxNames)
{
  setup.mInputStemFormat = StemFormatForChannels(FirstBusChannels(config.inputBuses));
  setup.mOutputStemFormat = StemFormatForChannels(FirstBusChannels(config.outputBuses));
  // The first output bus is the main stem and the rest are aux stems: three output buses give 2
  // aux stems, and no buses give -1, which the clamp raises to 0.
  const int outputBuses = static_cast<int>(config.outputBuses.size());
  // Aux stems beyond the record's slots are not described.
  setup.mNumAuxOutputStems = std::clamp(outputBuses - 1, 0, aax::kMaxAuxOutputStems);
  setup.mManufacturerID = kMfrCode;
  setup.mProductID = kPluginCode;
  setup.mPluginID = nativeID;
  setup.mAudiosuiteID = audioSuiteID;
  setup.mCanBypass = true;
  setup.mNeedsInputMIDI = false;
  setup.mInputMIDINodeName = kAAXMidiNodeName.data();
  setup.mInputMIDIChannelMask = 0x0001;
  setup.mNeedsOutputMIDI = false;
  setup.mOutputMIDINodeName = kAAXMidiNodeName.data();
  setup.mOutputMIDIChannelMask = 0xFFFF;
  setup.mNeedsTransport = true;
  setup.mLatency = 0;
  for (int slot = 0; slot < setup.mNumAuxOutputStems; ++slot)
  {
    const int bus = slot + 2; // output buses counted from 1
    setup.mAuxOutputStemFormats[slot] = StemFormatForChannels(config.outputBuses[slot + 1]);
    // The 33-byte buffers cut names to 32 characters. The stored pointer refers into auxNames, so
    // the caller must keep that array alive while the setup record is in use.
    std::snprintf(auxNames[slot].data(), auxNames[slot].size(), "Output %i", bus);
    setup.mAuxOutputStemNames[slot] = auxNames[slot].data();
  }
}

aax::AAX_Result DescribeEffect(aax::AAX_ICollection* collection,
                               const EffectDescription& description)
{
  // A null collection, or a NewDescriptor that returns null, ends the call with the null-object
  // error before anything is described.
  aax::AAX_IEffectDescriptor* descriptor = collection ? collection->NewDescriptor() : nullptr;
  if (!descriptor)
    return aax::AAX_ERROR_NULL_OBJECT;

  aax::AAX_Result err = aax::AAX_SUCCESS;
  // Names: each part up to the next "\n"; an empty part ends the list.
  std::string_view names = description.pluginName;
  // Worked through: "A\nB" adds A and then B, "A\n\nB" stops after A, and an empty pluginName adds
  // no name at all.
  while (true)
  {
    const std::size_t end = names.find('\n');
    const std::string name(names.substr(0, end));
    if (name.empty())
      break;
    err |= descriptor->AddName(name.c_str());
    // The result of AddPackageName is not folded into err.
    collection->AddPackageName(name.c_str());
    if (end == std::string_view::npos)
      break;
    names.remove_prefix(end + 1);
  }
  err |= descriptor->AddCategory(0);

  std::vector<iplug::IOConfig> configs;
  iplug::IOConfigLimits limits;
  const int nConfigs = iplug::ParseChannelIOStr(description.channelIO, configs, limits);
  for (int i = 0; i < nConfigs; ++i)
  {
    aax::AAX_SIPlugSetupInfo setup;
    AuxStemNames auxNames{};
    const auto index = static_cast<std::size_t>(i);
    // Configurations beyond the end of an ID table get kAAXNoTypeID for that kind.
    const aax::AAX_CTypeID nativeID =
        index < std::size(kAAXNativeIDs) ? kAAXNativeIDs[index] : aax::kAAXNoTypeID;
    const aax::AAX_CTypeID audioSuiteID =
        index < std::size(kAAXAudioSuiteIDs) ? kAAXAudioSuiteIDs[index] : aax::kAAXNoTypeID;
    FillAAXSetupInfo(configs[index], nativeID, audioSuiteID, setup, auxNames);
    err |= iplug::StaticDescribe(descriptor, setup);
    // Because err accumulates, once one configuration fails, every later configuration reports a
    // failure as well.
    if (err != aax::AAX_SUCCESS)
      ReportFailure(__LINE__);
  }

  err |= descriptor->AddProcPtr(description.createParameters,
                                aax::kAAXProcPtrID_Create_EffectParameters);
  err |= descriptor->AddProcPtr(description.createGUI, aax::kAAXProcPtrID_Create_EffectGUI);

  // On any earlier failure the effect is not added, and the accumulated error is returned.
  if (err != aax::AAX_SUCCESS)
  {
    ReportFailure(__LINE__);
  }
  else
  {
    err = collection->AddEffect(std::string(kAAXEffectID).c_str(), descriptor);
    if (err != aax::AAX_SUCCESS)
      ReportFailure(__LINE__);
  }
  collection->SetManufacturerName(std::string(kMfrName).c_str());
  collection->SetPackageVersion(description.packageVersion);
  return err;
}
