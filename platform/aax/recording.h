#pragma once

#include "platform/aax/api.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace aax
{

// A host's side of registration for tests: every call is written to one shared log, in order,
// as its name followed by its arguments ("AddName BrimelStavemark"); each call gives the
// result a test set for it.
class RecordingCallLog
{
public:
  // The results the next calls of `call` give, in order; once used up, calls give success.
  void SetResults(const std::string& call, std::vector<AAX_Result> results);
  AAX_Result Record(const std::string& call, const std::string& arguments);

  std::vector<std::string> lines;

private:
  std::map<std::string, std::vector<AAX_Result>> mResults;
};

class RecordingDescriptor final : public AAX_IEffectDescriptor
{
public:
  explicit RecordingDescriptor(RecordingCallLog& log) : mLog(log) {}

  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(std::uint32_t category) override;
  AAX_Result AddProcPtr(AAX_CreateProc proc, AAX_CProcPtrID procID) override;
  AAX_Result AddComponent(const AAX_SComponent& component) override;

  std::vector<AAX_SComponent> components;
  std::vector<std::pair<AAX_CreateProc, AAX_CProcPtrID>> procs;

private:
  RecordingCallLog& mLog;
};

class RecordingCollection final : public AAX_ICollection
{
public:
  explicit RecordingCollection(RecordingCallLog& log) : mLog(log) {}

  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result SetPackageVersion(std::uint32_t version) override;

  // The descriptor handed out last, or null.
  RecordingDescriptor* descriptor()
  {
    return mDescriptors.empty() ? nullptr : mDescriptors.back().get();
  }

  bool givesDescriptor = true;

private:
  RecordingCallLog& mLog;
  std::vector<std::unique_ptr<RecordingDescriptor>> mDescriptors;
};

class RecordingHostServices final : public AAX_IHostServices
{
public:
  explicit RecordingHostServices(RecordingCallLog& log) : mLog(log) {}

  // Logged as "HandleAssertFailure <file> <note> <flags>"; the line is kept apart because it
  // moves with the source.
  AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note,
                                 std::int32_t flags) override;

  std::vector<std::int32_t> assertLines;

private:
  RecordingCallLog& mLog;
};

} // namespace aax
