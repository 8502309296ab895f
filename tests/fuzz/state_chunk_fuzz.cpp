// Arbitrary chunks through the instance's state restore. The first byte picks the start
// position (-1 to 6), the rest is the chunk. Besides the sanitizers, checks what the host and
// the other threads rely on after any restore: the returned position lies in the chunk, every
// parameter holds a value of its range, the reserved parameters keep their defaults, the learn
// flags agree, and what the instance then saves reads back the same way.
#include "platform/byte_chunk.h"
#include "plugin/brimel_stavemark.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
void Require(bool condition)
{
  if (!condition)
    std::abort();
}

BrimelStavemark& Instance()
{
  static const std::unique_ptr<BrimelStavemark> plug = MakePlug(iplug::InstanceInfo{});
  return *plug;
}

void CheckRestoredInstance(const BrimelStavemark& plug)
{
  for (int p = 0; p < kNumParams; ++p)
  {
    const iplug::IParam& param = *plug.GetParam(p);
    const double value = param.Value();
    Require(std::isfinite(value) && value >= param.GetMin() && value <= param.GetMax());
  }
  for (const int p : {kReserved3, kReserved4, kReserved7, kReserved8})
    Require(plug.GetParam(p)->Value() == 0.0);
  Require(plug.GetParam(kReserved5)->Value() == 12.0);
  Require(plug.mGroupID >= 1 && plug.mGroupID <= 8);
  Require(plug.mGroupPreset >= 0 && plug.mGroupPreset < kNumGroupPresets);
  Require(plug.mLearned == plug.mRestorePending && plug.mLearned != plug.mLearnArmed);
  Require(std::isfinite(plug.mOutputGain.linear) && plug.mOutputGain.linear > 0.0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  BrimelStavemark& plug = Instance();
  const int startPos = data[0] % 8 - 1;
  iplug::IByteChunk chunk;
  chunk.PutBytes(data + 1, size - 1);

  const int endPos = plug.UnserializeState(chunk, startPos);
  Require(endPos == -1 || (endPos >= 0 && endPos <= chunk.Size()));
  CheckRestoredInstance(plug);

  const bool learned = plug.mLearned;
  iplug::IByteChunk saved;
  Require(plug.SerializeState(saved));
  Require(plug.UnserializeState(saved, 0) == saved.Size());
  Require(plug.mLearned == learned);
  CheckRestoredInstance(plug);
  return 0;
}
