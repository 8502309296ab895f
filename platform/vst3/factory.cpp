#include "platform/vst3/factory.h"

#include <cstring>
#include <new>

namespace vst3
{
namespace
{

class PluginFactory final : public IPluginFactory
{
public:
  explicit PluginFactory(const FactoryDefinition& definition)
    : mDefinition(definition)
  {
  }

  tresult getFactoryInfo(PFactoryInfo* info) override
  {
    if (!info)
      return kInvalidArgument;
    *info = mDefinition.factoryInfo;
    return kResultOk;
  }

  std::int32_t countClasses() override { return 1; }

  tresult getClassInfo2(std::int32_t index, PClassInfo2* info) override
  {
    if (!info)
      return kInvalidArgument;
    if (index != 0)
      return kInvalidArgument;
    *info = mDefinition.classInfo;
    return kResultOk;
  }

  tresult createInstance(const ClassID& cid, IAudioProcessor** processor) override
  {
    if (!processor)
      return kInvalidArgument;
    *processor = nullptr;
    if (std::memcmp(cid.bytes, mDefinition.classInfo.cid.bytes, sizeof(cid.bytes)) != 0)
      return kInvalidArgument;
    try
    {
      *processor = mDefinition.createInstance(mDefinition.context);
    }
    catch (const std::bad_alloc&)
    {
      return kOutOfMemory;
    }
    catch (...)
    {
      return kInternalError;
    }
    return *processor ? kResultOk : kInternalError;
  }

  std::uint32_t addRef() override { return mRefCount.fetch_add(1) + 1; }

  // The factory stays for the life of the process; the count only tells how many hold it.
  std::uint32_t release() override
  {
    std::uint32_t count = mRefCount.load();
    while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0 ? count - 1 : 0;
  }

private:
  const FactoryDefinition mDefinition;
  std::atomic<std::uint32_t> mRefCount{0};
};

} // namespace

IPluginFactory* AcquirePluginFactory(const FactoryDefinition& definition)
{
  static PluginFactory factory(definition);
  factory.addRef();
  return &factory;
}

} // namespace vst3
