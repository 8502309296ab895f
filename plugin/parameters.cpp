/*
 * Sets up each parameter index from 0 to kNumParams - 1 from its entry in kParamTable. InitParam
 * turns the entry's type into the matching framework initializer, and InitParameters runs it over
 * every index, with kBypass handled ahead of the others.
 */
#include <string>
#include <vector>

#include "plugin/brimel_stavemark.h"
#include "plugin/parameter_table.h"

namespace
{

void InitParam(iplug::IParam& param, const ParamSpec& spec)
{
  using iplug::IParam;
  // The shown name is the spec's name with its suffix appended.
  const std::string name = std::string(spec.name) + std::string(spec.nameSuffix);
  switch (spec.type)
  {
  case IParam::kTypeBool:
    // Any nonzero default gives true.
    param.InitBool(name, spec.defaultValue != 0.0, spec.unit, spec.flags);
    break;
  case IParam::kTypeInt:
    // The casts truncate toward zero, so a stored default of 2.7 starts at 2.
    param.InitInt(name, static_cast<int>(spec.defaultValue), static_cast<int>(spec.minValue),
                  static_cast<int>(spec.maxValue), spec.unit, spec.flags);
    break;
  case IParam::kTypeEnum:
    param.InitEnum(name, static_cast<int>(spec.defaultValue),
                   std::vector<std::string>(spec.items.begin(), spec.items.end()), spec.flags);
    break;
  // Every other type, double included, takes the step and unit too.
  default:
    param.InitDouble(name, spec.defaultValue, spec.minValue, spec.maxValue, spec.step, spec.unit,
                     spec.flags);
    break;
  }
}

} // namespace

void BrimelStavemark::InitParameters()
{
  // Bypass first, then the rest in index order.
  InitParam(*GetParam(kBypass), kParamTable[kBypass]);
  // kBypass is skipped here so it is initialized only once.
  for (int paramIdx = 0; paramIdx < kNumParams; ++paramIdx)
    if (paramIdx != kBypass)
      InitParam(*GetParam(paramIdx), kParamTable[paramIdx]);
}
