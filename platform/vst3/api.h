#pragma once

// The VST 3 style interface of the BrimelStavemark.vst3 module: our own small stand-in for the
// factory, component, audio processor, edit controller and channel-context listener that a
// VST 3 host talks to. A host (the offline host, the tests) loads the module, calls its three
// exported entry points and drives every instance only through the interfaces below.
//
// Life of a host session:
//   InitDll();
//   vst3::IPluginFactory* factory = GetPluginFactory();      // one reference
//   factory->getClassInfo2(0, &info);                        // info.cid names the class
//   vst3::IAudioProcessor* processor = nullptr;
//   factory->createInstance(info.cid, &processor);           // one reference to the instance
//   processor->queryInterface(vst3::kEditControllerIID, ...) // and the other interfaces
//   processor->setupProcessing({sampleRate, maxBlockSize, channels});
//   ... on the audio thread: processor->process(data) for every block ...
//   ... on the main thread: controller->setParamNormalized(), timer->onTimer() every 50 ms,
//       component->getState()/setState(), listener->setChannelContextInfos() ...
//   each interface obtained with queryInterface is release()d; processor->release();
//   factory->release();
//   ExitDll();
//
// Threads: process() runs on the host's audio thread (one at a time per instance); everything
// else runs on the host's main thread. No call lets an exception out: failures come back as
// result codes.

#include <cstdint>

namespace vst3
{

using tresult = std::int32_t;
using ParamID = std::uint32_t;

inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;      // the call did nothing, e.g. an index past the end
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
// The plug-in failed; nothing was created or changed.
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kOutOfMemory = 5;

// A class id: 16 bytes in the COM-compatible order of a VST 3 inline class id.
struct ClassID
{
  std::uint8_t bytes[16];
};

// Names the interfaces that one instance object offers through queryInterface.
enum InterfaceID : std::int32_t
{
  kComponentIID,
  kAudioProcessorIID,
  kEditControllerIID,
  kInfoListenerIID,
  kTimerIID,
  kInstanceStatusIID,
  kComponentHandlerIID,
  kComponentHandler3IID,
  kPlugViewIID,
  kContextMenuIID,
};

// Reference counting of every interface. An object is destroyed when its last reference is
// released; every interface of one object shares one count.
class FUnknown
{
public:
  // On success *object holds the interface with one more reference; kResultFalse and a null
  // *object when the object does not offer it.
  virtual tresult queryInterface(InterfaceID iid, void** object) = 0;
  virtual std::uint32_t addRef() = 0;
  virtual std::uint32_t release() = 0;

protected:
  ~FUnknown() = default;
};

// A byte stream the host provides for state: getState writes into it, setState reads it to
// its end.
class IBStream
{
public:
  // Reads up to numBytes; *numBytesRead (when not null) receives the count, 0 at the end.
  virtual tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) = 0;
  virtual tresult write(const void* buffer, std::int32_t numBytes,
                        std::int32_t* numBytesWritten) = 0;

protected:
  ~IBStream() = default;
};

// The instance's saved state: the plug-in's state chunk followed by a 32-bit bypass word.
class IComponent : public FUnknown
{
public:
  virtual tresult getState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;

protected:
  ~IComponent() = default;
};

struct ProcessSetup
{
  double sampleRate = 0.0;
  std::int32_t maxSamplesPerBlock = 0;
  std::int32_t numChannels = 0;  // input and output alike: 1 or 2 ("1-1 2-2")
};

// One automation point, delivered with a block on the audio thread.
struct ParameterChange
{
  ParamID id = 0;
  std::int32_t sampleOffset = 0;
  double normalizedValue = 0.0;
};

struct ProcessData
{
  std::int32_t numSamples = 0;
  std::int32_t numChannels = 0;  // connected channels of this block, 0..2, in and out alike
  const double* const* inputs = nullptr;   // numChannels arrays of numSamples samples
  double* const* outputs = nullptr;        // may alias inputs (in-place processing)
  bool transportPlaying = false;
  const ParameterChange* parameterChanges = nullptr;  // applied before the block, in order
  std::int32_t numParameterChanges = 0;
};

class IAudioProcessor : public FUnknown
{
public:
  // Sets the sample rate, the largest block and the channel count. kInvalidArgument for a
  // rate that is not finite and positive, a block size below 1 or a channel count other than
  // 1 or 2.
  virtual tresult setupProcessing(const ProcessSetup& setup) = 0;
  // One block on the audio thread: no lock, no allocation, no system call.
  virtual tresult process(ProcessData& data) = 0;
  virtual std::uint32_t getTailSamples() = 0;

protected:
  ~IAudioProcessor() = default;
};

struct ParameterInfo
{
  enum Flags : std::int32_t
  {
    kNoFlags = 0,
    kCanAutomate = 1 << 0,
    kIsList = 1 << 3,
    kIsBypass = 1 << 16,
  };

  ParamID id = 0;
  char title[128] = {};  // UTF-8
  char units[128] = {};
  std::int32_t stepCount = 0;  // 0 for a continuous parameter
  double defaultNormalizedValue = 0.0;
  std::int32_t flags = kNoFlags;
};

// The host's side of parameter edits made in the editor: a gesture is bracketed by beginEdit
// and endEdit, each value in between is announced with performEdit. Main thread. A host that
// offers context menus also answers kComponentHandler3IID.
class IComponentHandler : public FUnknown
{
public:
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, double normalizedValue) = 0;
  virtual tresult endEdit(ParamID id) = 0;

protected:
  ~IComponentHandler() = default;
};

// A menu the host built for the editor; popup shows it at a point in the view's pixels.
class IContextMenu : public FUnknown
{
public:
  virtual tresult popup(std::int32_t x, std::int32_t y) = 0;

protected:
  ~IContextMenu() = default;
};

// The editor's view inside a host window. attached opens the editor in parent (the host's
// HostWindow), removed closes it; the host releases the view when it is done with it.
class IPlugView : public FUnknown
{
public:
  virtual tresult attached(void* parent, const char* type) = 0;
  virtual tresult removed() = 0;

protected:
  ~IPlugView() = default;
};

class IComponentHandler3 : public FUnknown
{
public:
  // A context menu for the view, for one parameter or (paramID null) for none. The caller
  // releases the menu. Null when the host has no menu to offer.
  virtual IContextMenu* createContextMenu(IPlugView* view, const ParamID* paramID) = 0;

protected:
  ~IComponentHandler3() = default;
};

// The parameters as the host sees them. Parameter ids are the plug-in's parameter indices;
// the visible parameters are listed by a running index 0 .. getParameterCount() - 1.
class IEditController : public FUnknown
{
public:
  virtual std::int32_t getParameterCount() = 0;
  // kResultFalse for an index out of range.
  virtual tresult getParameterInfo(std::int32_t index, ParameterInfo& info) = 0;
  virtual double getParamNormalized(ParamID id) = 0;
  // Sets a parameter as the host or its automation does on the main thread; the plug-in
  // reacts at once. kInvalidArgument for an unknown id.
  virtual tresult setParamNormalized(ParamID id, double value) = 0;
  virtual double normalizedParamToPlain(ParamID id, double normalized) = 0;
  virtual double plainParamToNormalized(ParamID id, double plain) = 0;
  // The host's handler for edits made in the editor; null withdraws it. The controller keeps
  // a reference while it holds the handler.
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  // The editor's view for the name "editor" (one reference), null for any other name.
  virtual IPlugView* createView(const char* name) = 0;

protected:
  ~IEditController() = default;
};

// Attributes of the track the instance sits on; strings are UTF-8.
class IAttributeList
{
public:
  // Copies the attribute (NUL-terminated, cut to sizeInBytes) into utf8; kResultFalse when
  // the list has no such attribute.
  virtual tresult getString(const char* id, char* utf8, std::uint32_t sizeInBytes) = 0;

protected:
  ~IAttributeList() = default;
};

inline constexpr const char* kChannelNameKey = "channel name";

// The host announces the track's information, and again whenever it changes.
class IInfoListener : public FUnknown
{
public:
  virtual tresult setChannelContextInfos(IAttributeList* list) = 0;

protected:
  ~IInfoListener() = default;
};

// The plug-in's main-thread idle timer: the host calls onTimer every 50 ms for the life of
// the instance, on the main thread. Values the audio thread marked for the editor are sent
// from here.
class ITimer : public FUnknown
{
public:
  virtual void onTimer() = 0;
  // The same tick at a given steady-clock time in nanoseconds, for hosts that keep their own
  // clock.
  virtual void onTimerAt(std::int64_t steadyNanoseconds) = 0;

protected:
  ~ITimer() = default;
};

// Reading the instance's status record (the group registry's fields, by name) as one compact
// JSON object, written into the stream. Main thread.
class IInstanceStatus : public FUnknown
{
public:
  virtual tresult getStatusJSON(IBStream* json) = 0;

protected:
  ~IInstanceStatus() = default;
};

struct PFactoryInfo
{
  enum : std::int32_t { kUnicode = 16 };

  char vendor[64] = {};
  char url[256] = {};
  char email[128] = {};
  std::int32_t flags = 0;
};

struct PClassInfo2
{
  enum : std::int32_t { kManyInstances = 0x7FFFFFFF };

  ClassID cid = {};
  std::int32_t cardinality = 0;
  char category[32] = {};
  char name[64] = {};
  std::uint32_t classFlags = 0;
  char subCategories[128] = {};
  char vendor[64] = {};
  char version[64] = {};
  char sdkVersion[64] = {};
};

class IPluginFactory
{
public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual std::int32_t countClasses() = 0;
  virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;
  // Creates an instance of the class cid. On success *processor holds its audio-processor
  // interface with one reference; on failure *processor is null and the result says why.
  virtual tresult createInstance(const ClassID& cid, IAudioProcessor** processor) = 0;
  virtual std::uint32_t addRef() = 0;
  virtual std::uint32_t release() = 0;

protected:
  ~IPluginFactory() = default;
};

} // namespace vst3

// The module's exports. GetPluginFactory returns the process-wide factory with one more
// reference (created on the first call); InitDll and ExitDll bracket the module's use.
#define STAVEMARK_VST3_EXPORT __attribute__((visibility("default")))

extern "C" {
STAVEMARK_VST3_EXPORT vst3::IPluginFactory* GetPluginFactory();
STAVEMARK_VST3_EXPORT bool InitDll();
STAVEMARK_VST3_EXPORT bool ExitDll();
}

using GetFactoryProc = vst3::IPluginFactory* (*)();
using InitDllProc = bool (*)();
using ExitDllProc = bool (*)();
