#pragma once

#include "platform/vst3/interface_entry.h"

#include <atomic>
#include <optional>
#include <string>

// The channel context of one track as the host announces it (IAttributeList): the track's
// name, as a String128 under "channel name" with its length under "channel name length".
// A context without a name answers neither. The plug-in only reads it.
class TrackContext
{
public:
  explicit TrackContext(std::optional<std::string> name);
  TrackContext(const TrackContext&) = delete;
  TrackContext& operator=(const TrackContext&) = delete;

  v3_attribute_list** Interface() { return vst3::InterfacePointer<v3_attribute_list>(mFace); }

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }
  vst3::tresult setInt(const char* id, std::int64_t value);
  vst3::tresult getInt(const char* id, std::int64_t* value);
  vst3::tresult setFloat(const char* id, double value);
  vst3::tresult getFloat(const char* id, double* value);
  vst3::tresult setString(const char* id, const std::int16_t* text);
  vst3::tresult getString(const char* id, std::int16_t* text, std::uint32_t sizeInBytes);
  vst3::tresult setBinary(const char* id, const void* data, std::uint32_t size);
  vst3::tresult getBinary(const char* id, const void** data, std::uint32_t* size);

private:
  vst3::Face<TrackContext> mFace{&kTable, this};
  bool mHasName = false;
  v3_str_128 mName = {};
  std::int64_t mNameLength = 0;
  std::atomic<std::uint32_t> mReferences{1};

  static const v3_attribute_list_cpp kTable;
};
