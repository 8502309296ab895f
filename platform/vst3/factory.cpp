/*
 * The process-wide plug-in factory: kTable's entries, reached through mFace, forward the host's
 * factory calls of all three factory versions to member functions. It describes the single class
 * held in a FactoryDefinition and creates instances through the definition's createInstance.
 * AcquirePluginFactory builds it once, as a function-local static, and adds a reference on each
 * call; release never destroys it, so the host's pointer stays valid for the life of the process.
 */
#include "platform/vst3/factory.h"

#include "platform/vst3/interface_entry.h"
#include "platform/vst3/interface_ptr.h"
#include "platform/vst3/string128.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace vst3
{
namespace
{

class PluginFactory
{
public:
  explicit PluginFactory(const FactoryDefinition& definition) : mDefinition(definition) {}

  // The host's pointer is the address of mFace, which leads back to this object.
  v3_plugin_factory** Interface() { return InterfacePointer<v3_plugin_factory>(mFace); }

  tresult queryInterface(const v3_tuid iid, void** object)
  {
    // All four ids answer with the same face, since one table holds the entries of every factory
    // version.
    return QueryFaces(*this, iid, object,
                      {{&v3_funknown_iid, &mFace},
                       {&v3_plugin_factory_iid, &mFace},
                       {&v3_plugin_factory_2_iid, &mFace},
                       {&v3_plugin_factory_3_iid, &mFace}});
  }

  std::uint32_t addRef() { return mRefCount.fetch_add(1) + 1; }

  // The factory stays for the life of the process; the count only tells how many hold it.
  std::uint32_t release()
  {
    std::uint32_t count = mRefCount.load();
    // The compare-exchange loop decrements without going below zero; a surplus release on a count
    // of 0 changes nothing and returns 0.
    while (count > 0 && !mRefCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count > 0 ? count - 1 : 0;
  }

  tresult getFactoryInfo(v3_factory_info* info)
  {
    if (!info)
      return kInvalidArgument;
    *info = mDefinition.factoryInfo;
    return kResultOk;
  }

  // Only one class exists; each getClassInfo variant accepts index 0 alone and answers
  // kInvalidArgument for any other.
  std::int32_t countClasses() { return 1; }

  tresult getClassInfo(std::int32_t index, v3_class_info* info)
  {
    if (!info || index != 0)
      return kInvalidArgument;
    const v3_class_info_2& full = mDefinition.classInfo;
    // Copies only the fields the first class-info version has, out of the full record.
    std::memcpy(info->class_id, full.class_id, sizeof(info->class_id));
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof(info->category));
    std::memcpy(info->name, full.name, sizeof(info->name));
    return kResultOk;
  }

  tresult getClassInfo2(std::int32_t index, v3_class_info_2* info)
  {
    if (!info || index != 0)
      return kInvalidArgument;
    *info = mDefinition.classInfo;
    return kResultOk;
  }

  tresult getClassInfoUnicode(std::int32_t index, v3_class_info_3* info)
  {
    if (!info || index != 0)
      return kInvalidArgument;
    const v3_class_info_2& full = mDefinition.classInfo;
    *info = {};
    std::memcpy(info->class_id, full.class_id, sizeof(info->class_id));
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof(info->category));
    CopyToUtf16(full.name, info->name);
    info->class_flags = full.class_flags;
    std::memcpy(info->sub_categories, full.sub_categories, sizeof(info->sub_categories));
    CopyToUtf16(full.vendor, info->vendor);
    CopyToUtf16(full.version, info->version);
    CopyToUtf16(full.sdk_version, info->sdk_version);
    return kResultOk;
  }

  // The host's context reaches each instance through its initialize; the factory keeps none.
  tresult setHostContext(v3_funknown** /*host*/) { return kResultOk; }

  tresult createInstance(const v3_tuid classId, const v3_tuid iid, void** instance)
  {
    if (!instance)
      return kInvalidArgument;
    *instance = nullptr;
    // Only the definition's own class id creates an instance.
    if (!classId || !iid || !SameId(classId, mDefinition.classInfo.class_id))
      return kInvalidArgument;
    // Adopt takes over the reference createInstance returned, so leaving this scope gives it back.
    // The instance lives on only through the reference query_interface puts into *instance; if the
    // query fails, no reference remains.
    const auto object = Ptr<v3_funknown>::Adopt(mDefinition.createInstance(mDefinition.context));
    if (!object)
      return kInternalError;
    return object->query_interface(object.get(), iid, instance);
  }

private:
  static constexpr v3_plugin_factory_cpp kTable = {
      UnknownEntries<PluginFactory>(),
      {Entry<&PluginFactory::getFactoryInfo>::Call, Entry<&PluginFactory::countClasses>::Call,
       Entry<&PluginFactory::getClassInfo>::Call, Entry<&PluginFactory::createInstance>::Call},
      {Entry<&PluginFactory::getClassInfo2>::Call},
      {Entry<&PluginFactory::getClassInfoUnicode>::Call,
       Entry<&PluginFactory::setHostContext>::Call},
  };

  Face<PluginFactory> mFace{&kTable, this};
  const FactoryDefinition mDefinition;
  // Starts at 0; the first AcquirePluginFactory call adds the first reference.
  std::atomic<std::uint32_t> mRefCount{0};
};

} // namespace

v3_plugin_factory** AcquirePluginFactory(const FactoryDefinition& definition)
{
  // Built once on the first call, with thread-safe initialisation; later calls' definitions are
  // ignored.
  static PluginFactory factory(definition);
  factory.addRef();
  return factory.Interface();
}

} // namespace vst3
