/*
 * Answers the plug-in's reads of a track's channel name through an attribute list whose table
 * routes each entry to a member. Only the name, in UTF-16, and its length can be read, and only
 * when a name was given; every write and every other read returns kResultFalse.
 */
#include "host/hosting/track_context.h"

#include "platform/vst3/string128.h"

#include <algorithm>
#include <cstring>

using vst3::Entry;

namespace
{
bool Is(const char* id, const char* key)
{
  return id && std::strcmp(id, key) == 0;
}
} // namespace

// The entries follow the interface's order: setter then getter for int, float, string and binary.
const v3_attribute_list_cpp TrackContext::kTable = {
    vst3::UnknownEntries<TrackContext>(),
    {Entry<&TrackContext::setInt>::Call, Entry<&TrackContext::getInt>::Call,
     Entry<&TrackContext::setFloat>::Call, Entry<&TrackContext::getFloat>::Call,
     Entry<&TrackContext::setString>::Call, Entry<&TrackContext::getString>::Call,
     Entry<&TrackContext::setBinary>::Call, Entry<&TrackContext::getBinary>::Call},
};

TrackContext::TrackContext(std::optional<std::string> name) : mHasName(name.has_value())
{
  if (!name)
    return;
  vst3::CopyToUtf16(*name, mName);
  // The length is the count of UTF-16 units before the first zero that the copy left.
  while (mName[mNameLength] != 0)
    ++mNameLength;
}

vst3::tresult TrackContext::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_attribute_list_iid, &mFace}});
}

vst3::tresult TrackContext::getInt(const char* id, std::int64_t* value)
{
  // A null value is refused before the key is looked at.
  if (!value)
    return vst3::kInvalidArgument;
  if (!mHasName || !Is(id, v3_channel_name_length_key))
    return vst3::kResultFalse;
  *value = mNameLength;
  return vst3::kResultOk;
}

vst3::tresult TrackContext::getString(const char* id, std::int16_t* text, std::uint32_t sizeInBytes)
{
  if (!text || sizeInBytes < sizeof(std::int16_t))
    return vst3::kInvalidArgument;
  if (!mHasName || !Is(id, v3_channel_name_key))
    return vst3::kResultFalse;
  // The buffer holds sizeInBytes / 2 units, one of them kept for the terminator, so the name is
  // cut to fit. For example, a 10-unit name with 12 bytes copies 5 units and a zero.
  const std::size_t count =
      std::min<std::size_t>(mNameLength, sizeInBytes / sizeof(std::int16_t) - 1);
  std::copy_n(mName, count, text);
  text[count] = 0;
  return vst3::kResultOk;
}

// The host's context is read-only for the plug-in, and holds no numbers or data but the
// name's length.
vst3::tresult TrackContext::setInt(const char*, std::int64_t)
{
  return vst3::kResultFalse;
}

vst3::tresult TrackContext::setFloat(const char*, double)
{
  return vst3::kResultFalse;
}

vst3::tresult TrackContext::getFloat(const char*, double*)
{
  return vst3::kResultFalse;
}

vst3::tresult TrackContext::setString(const char*, const std::int16_t*)
{
  return vst3::kResultFalse;
}

vst3::tresult TrackContext::setBinary(const char*, const void*, std::uint32_t)
{
  return vst3::kResultFalse;
}

vst3::tresult TrackContext::getBinary(const char*, const void**, std::uint32_t*)
{
  return vst3::kResultFalse;
}
