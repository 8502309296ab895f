#pragma once

#include "platform/aax/api.h"

#include <string_view>
#include <vector>

namespace iplug
{

// A bus whose channel count is "*" in a channel-I/O text.
inline constexpr int kWildcardChannels = -1;

// One channel configuration: the channel count of each input and each output bus.
struct IOConfig
{
  std::vector<int> inputBuses;
  std::vector<int> outputBuses;
};

// The largest channel totals and bus counts of any configuration.
struct IOConfigLimits
{
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  int maxInputBuses = 0;
  int maxOutputBuses = 0;
};

// Parses a channel-I/O text such as "1-1 2-2": configurations separated by spaces, inputs and
// outputs by "-", buses by "."; a bus is a channel count or "*" (any). A configuration that
// does not have this form is left out. Returns the number of configurations.
int ParseChannelIOStr(std::string_view text, std::vector<IOConfig>& configs,
                      IOConfigLimits& limits);

// Adds one algorithm component built from the record to the descriptor.
aax::AAX_Result StaticDescribe(aax::AAX_IEffectDescriptor* descriptor,
                               const aax::AAX_SIPlugSetupInfo& setup);

} // namespace iplug
