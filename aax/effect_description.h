#pragma once

#include "config/build_identity.h"
#include "platform/aax/api.h"
#include "platform/aax/describe.h"

#include <array>
#include <cstdint>
#include <string_view>

// What the AAX description tells a host about the effect of one deliverable.
struct EffectDescription
{
  std::string_view pluginName; // one or more names separated by "\n"
  std::string_view channelIO;
  std::uint32_t packageVersion = 0;
  aax::AAX_CreateProc createParameters = nullptr;
  aax::AAX_CreateProc createGUI = nullptr;
};

// The stem format of a bus with this many channels; none for counts without a layout.
aax::AAX_EStemFormat StemFormatForChannels(int channels);

// Texts of the aux output stem names; they must outlive the record's use in StaticDescribe.
using AuxStemNames = std::array<std::array<char, 33>, aax::kMaxAuxOutputStems>;

// Fills the fields of a setup record that depend on the configuration.
void FillAAXSetupInfo(const iplug::IOConfig& config, aax::AAX_CTypeID nativeID,
                      aax::AAX_CTypeID audioSuiteID, aax::AAX_SIPlugSetupInfo& setup,
                      AuxStemNames& auxNames);

// Describes the effect to the host's collection: names, components, procedures, the effect,
// the maker and the package version. Returns the OR of the failing results, 0 on success.
aax::AAX_Result DescribeEffect(aax::AAX_ICollection* collection,
                               const EffectDescription& description);
