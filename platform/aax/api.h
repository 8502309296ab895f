#pragma once

// The AAX style interface of the two .aaxplugin modules: our own small stand-in for the
// description collection, effect descriptor, setup record, host services and ACF entry points
// that an AAX host talks to. A host (the tests) loads a module, calls ACFStartup with its host
// services, then ACFRegisterPlugin with the collection it wants filled; the collection then
// holds one effect descriptor with its components and creation procedures.
//
// No call lets an exception out: failures come back as result codes.

#include <cstdint>
#include <string>
#include <vector>

class HostWindow;

namespace aax
{

using AAX_Result = std::int32_t;
using AAX_CTypeID = std::uint32_t;
using AAX_CProcPtrID = std::int32_t;
// Layout index in the upper 16 bits (signed), channel count in the lower 16.
using AAX_EStemFormat = std::uint32_t;
using ACFRESULT = std::int32_t;

inline constexpr AAX_Result AAX_SUCCESS = 0;
inline constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
inline constexpr AAX_Result AAX_ERROR_UNKNOWN_EXCEPTION = -20012;
inline constexpr ACFRESULT ACF_OK = 0;
inline constexpr ACFRESULT ACF_E_NOTIMPL = static_cast<ACFRESULT>(0x80004001u);

inline constexpr AAX_CTypeID kAAXNoTypeID = 0x6E6F6E65; // 'none'
inline constexpr AAX_EStemFormat kStemFormatNone = 0xFF9C0000;
inline constexpr AAX_EStemFormat kStemFormatMono = 0x00000001;
inline constexpr AAX_EStemFormat kStemFormatStereo = 0x00010002;
inline constexpr int kMaxAuxOutputStems = 32;
inline constexpr int kMaxAdditionalMIDINodes = 15;

// Procedure ids of the two creation procedures.
inline constexpr AAX_CProcPtrID kAAXProcPtrID_Create_EffectParameters = 0;
inline constexpr AAX_CProcPtrID kAAXProcPtrID_Create_EffectGUI = 1;

// What a creation procedure hands the host; the host deletes it when done.
class AAX_IACFUnknown
{
public:
  virtual ~AAX_IACFUnknown() = default;
};

// The effect's parameters object: one plug-in instance, as procedure 0 creates it.
class AAX_IEffectParameters : public AAX_IACFUnknown
{
public:
  // The version text of the instance's deliverable, e.g. "1.0.0".
  virtual std::string GetVersionText() const = 0;
  // The host's periodic wake-up on its main thread, at a time of its steady clock in
  // nanoseconds: the instance's idle timer.
  virtual void TimerWakeup(std::int64_t steadyNanoseconds) = 0;
};

// The effect's editor object, as procedure 1 creates it. The host deletes it before the
// effect it shows.
class AAX_IEffectGUI : public AAX_IACFUnknown
{
public:
  // Ties the editor to the effect it shows (the host's controller hands over its parameters
  // object, created by the same module).
  virtual AAX_Result Initialize(AAX_IEffectParameters* effect) = 0;
  // The host's view container: the editor opens in it, replacing an open one; null closes it.
  virtual AAX_Result SetViewContainer(HostWindow* container) = 0;
};

using AAX_CreateProc = AAX_IACFUnknown* (*)();

// The framework's setup record for one channel configuration. Texts are borrowed: they must
// stay valid until StaticDescribe has used the record.
struct AAX_SIPlugSetupInfo
{
  bool mNeedsGlobalMIDI = false;
  const char* mGlobalMIDINodeName = "GlobalMIDI";
  std::uint32_t mGlobalMIDIEventMask = 0xFFFF;
  bool mNeedsInputMIDI = false;
  const char* mInputMIDINodeName = "InputMIDI";
  std::uint32_t mInputMIDIChannelMask = 0xFFFF;
  std::int32_t mNumAdditionalInputMIDINodes = 0;
  bool mNeedsOutputMIDI = false;
  const char* mOutputMIDINodeName = "OutputMIDI";
  std::uint32_t mOutputMIDIChannelMask = 0xFFFF;
  bool mNeedsTransport = false;
  const char* mTransportMIDINodeName = "Transport";
  std::int32_t mNumMeters = 0;
  const AAX_CTypeID* mMeterIDs = nullptr;
  std::int32_t mNumAuxOutputStems = 0;
  const char* mAuxOutputStemNames[kMaxAuxOutputStems] = {};
  AAX_EStemFormat mAuxOutputStemFormats[kMaxAuxOutputStems] = {
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono, kStemFormatMono,
      kStemFormatMono, kStemFormatMono};
  AAX_EStemFormat mHybridInputStemFormat = kStemFormatNone;
  AAX_EStemFormat mHybridOutputStemFormat = kStemFormatNone;
  AAX_EStemFormat mInputStemFormat = kStemFormatMono;
  AAX_EStemFormat mOutputStemFormat = kStemFormatMono;
  bool mUseHostGeneratedGUI = false;
  bool mCanBypass = true;
  bool mWantsSideChain = false;
  AAX_CTypeID mManufacturerID = kAAXNoTypeID;
  AAX_CTypeID mProductID = kAAXNoTypeID;
  AAX_CTypeID mPluginID = kAAXNoTypeID;
  AAX_CTypeID mAudiosuiteID = kAAXNoTypeID;
  bool mMultiMonoSupport = true;
  std::int32_t mLatency = 0;
};

// One algorithm component as StaticDescribe hands it to the descriptor: every field of the
// setup record, with its texts copied.
struct AAX_SComponent
{
  bool needsGlobalMIDI = false;
  std::string globalMIDINodeName;
  std::uint32_t globalMIDIEventMask = 0;
  bool needsInputMIDI = false;
  std::string inputMIDINodeName;
  std::uint32_t inputMIDIChannelMask = 0;
  std::int32_t numAdditionalInputMIDINodes = 0;
  bool needsOutputMIDI = false;
  std::string outputMIDINodeName;
  std::uint32_t outputMIDIChannelMask = 0;
  bool needsTransport = false;
  std::string transportNodeName;
  std::vector<AAX_CTypeID> meterIDs;
  std::vector<std::string> auxOutputStemNames;
  std::vector<AAX_EStemFormat> auxOutputStemFormats;
  AAX_EStemFormat hybridInputStemFormat = kStemFormatNone;
  AAX_EStemFormat hybridOutputStemFormat = kStemFormatNone;
  AAX_EStemFormat inputStemFormat = kStemFormatNone;
  AAX_EStemFormat outputStemFormat = kStemFormatNone;
  bool useHostGeneratedGUI = false;
  bool canBypass = false;
  bool wantsSideChain = false;
  AAX_CTypeID manufacturerID = kAAXNoTypeID;
  AAX_CTypeID productID = kAAXNoTypeID;
  AAX_CTypeID pluginID = kAAXNoTypeID;
  AAX_CTypeID audiosuiteID = kAAXNoTypeID;
  bool multiMonoSupport = false;
  std::int32_t latency = 0;
};

// One effect as the host's collection hands it out for the plug-in to describe.
class AAX_IEffectDescriptor
{
public:
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(std::uint32_t category) = 0;
  virtual AAX_Result AddProcPtr(AAX_CreateProc proc, AAX_CProcPtrID procID) = 0;
  // The component call of StaticDescribe.
  virtual AAX_Result AddComponent(const AAX_SComponent& component) = 0;

protected:
  ~AAX_IEffectDescriptor() = default;
};

// The host's description collection; it owns the descriptors it hands out.
class AAX_ICollection
{
public:
  // Null when the host has none to give.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(std::uint32_t version) = 0;

protected:
  ~AAX_ICollection() = default;
};

// The host's services; the plug-in reports failed checks to them.
class AAX_IHostServices
{
public:
  virtual AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note,
                                         std::int32_t flags) = 0;

protected:
  ~AAX_IHostServices() = default;
};

// The plug-in side's access to the host services that ACFStartup handed over.
class AAX_CHostServices
{
public:
  static void Set(AAX_IHostServices* services);
  // Passes the report to the host services when there are any; else does nothing.
  static AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note,
                                        std::int32_t flags);
};

// Registration: filled in by the module's effect description, run by ACFRegisterPlugin.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

// The seven exported ACF entry points, as a host looks them up.
using ACFRegisterPluginProc = ACFRESULT (*)(AAX_ICollection* collection);
using ACFRegisterComponentProc = ACFRESULT (*)(AAX_ICollection* collection, std::uint32_t index,
                                               void** component);
using ACFGetClassFactoryProc = ACFRESULT (*)(void* host, const void* classID,
                                             const void* interfaceID, void** factory);
using ACFCanUnloadNowProc = ACFRESULT (*)(void* host);
using ACFStartupProc = ACFRESULT (*)(AAX_IHostServices* services);
using ACFShutdownProc = ACFRESULT (*)(void* host);
using ACFGetSDKVersionProc = ACFRESULT (*)(std::uint64_t* version);

} // namespace aax
