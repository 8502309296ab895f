/*
 * Test doubles for the host side of registration. Every recording class writes to one shared
 * RecordingCallLog, whose Record appends a line of the call name and its arguments and returns the
 * next scripted result for that call. The descriptor also keeps each component and creation
 * procedure it receives. The collection owns the descriptors it creates, so pointers to them stay
 * valid as long as the collection does.
 */
#include "platform/aax/recording.h"

#include <cstdio>

namespace aax
{

namespace
{
std::string Hex(std::uint32_t value)
{
  char text[16];
  // Gives eight upper-case hex digits after 0x, so 255 becomes "0x000000FF"; the result fits the
  // 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Text(const char* value)
{
  return value ? value : "(null)";
}
} // namespace

void RecordingCallLog::SetResults(const std::string& call, std::vector<AAX_Result> results)
{
  mResults[call] = std::move(results);
}

AAX_Result RecordingCallLog::Record(const std::string& call, const std::string& arguments)
{
  // A call with no arguments, such as NewDescriptor, is logged as its name alone, with no trailing
  // space.
  lines.push_back(arguments.empty() ? call : call + " " + arguments);
  auto found = mResults.find(call);
  if (found == mResults.end() || found->second.empty())
    return AAX_SUCCESS;
  const AAX_Result result = found->second.front();
  // Results are used front first, so SetResults("AddName", {-1, 0}) makes the first AddName give
  // -1 and the second give 0.
  found->second.erase(found->second.begin());
  return result;
}

AAX_Result RecordingDescriptor::AddName(const char* name)
{
  return mLog.Record("AddName", Text(name));
}

AAX_Result RecordingDescriptor::AddCategory(std::uint32_t category)
{
  return mLog.Record("AddCategory", std::to_string(category));
}

AAX_Result RecordingDescriptor::AddProcPtr(AAX_CreateProc proc, AAX_CProcPtrID procID)
{
  procs.emplace_back(proc, procID);
  return mLog.Record("AddProcPtr", std::to_string(procID));
}

AAX_Result RecordingDescriptor::AddComponent(const AAX_SComponent& component)
{
  components.push_back(component);
  return mLog.Record("AddComponent", Hex(component.pluginID));
}

AAX_IEffectDescriptor* RecordingCollection::NewDescriptor()
{
  // The call is logged even when givesDescriptor is false and null is returned.
  mLog.Record("NewDescriptor", "");
  if (!givesDescriptor)
    return nullptr;
  mDescriptors.push_back(std::make_unique<RecordingDescriptor>(mLog));
  return mDescriptors.back().get();
}

AAX_Result RecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor*)
{
  return mLog.Record("AddEffect", Text(effectID));
}

AAX_Result RecordingCollection::AddPackageName(const char* name)
{
  return mLog.Record("AddPackageName", Text(name));
}

AAX_Result RecordingCollection::SetManufacturerName(const char* name)
{
  return mLog.Record("SetManufacturerName", Text(name));
}

AAX_Result RecordingCollection::SetPackageVersion(std::uint32_t version)
{
  return mLog.Record("SetPackageVersion", Hex(version));
}

AAX_Result RecordingHostServices::HandleAssertFailure(const char* file, std::int32_t line,
                                                      const char* note, std::int32_t flags)
{
  assertLines.push_back(line);
  return mLog.Record("HandleAssertFailure",
                     Text(file) + " " + Text(note) + " " + std::to_string(flags));
}

} // namespace aax
