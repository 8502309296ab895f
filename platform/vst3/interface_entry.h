#pragma once

// How a C++ object offers VST 3 interfaces: for each interface it holds a Face, whose address
// is the interface pointer the other side calls through, and a constant table of Entry
// functions that find the object again and call its member function. No exception leaves an
// entry: a failing call returns kOutOfMemory or kInternalError, or zero where the function has
// no result code.

#include "platform/vst3/interfaces.h"

#include <initializer_list>
#include <new>
#include <type_traits>

namespace vst3
{

// One interface of an object: the table the ABI calls through, and the object it belongs to.
template <typename Owner>
struct Face
{
  const void* table;
  Owner* owner;
};

// The address the other side holds for a face, typed as the interface it is.
template <typename Interface, typename Owner>
Interface** InterfacePointer(Face<Owner>& face)
{
  return reinterpret_cast<Interface**>(&face);
}

template <typename Result>
Result FailedCall(tresult code) noexcept
{
  if constexpr (std::is_same_v<Result, tresult>)
    return code;
  else if constexpr (!std::is_void_v<Result>)
    return Result{};
}

template <auto Method>
struct Entry;

template <typename Owner, typename Result, typename... Args, Result (Owner::*Method)(Args...)>
struct Entry<Method>
{
  static Result V3_API Call(void* self, Args... args) noexcept
  {
    Owner& owner = *static_cast<Face<Owner>*>(self)->owner;
    try
    {
      return (owner.*Method)(args...);
    }
    catch (const std::bad_alloc&)
    {
      return FailedCall<Result>(kOutOfMemory);
    }
    catch (...)
    {
      return FailedCall<Result>(kInternalError);
    }
  }
};

// An object's answer to queryInterface: the face offered under iid, with one more reference.
template <typename Owner>
struct OfferedFace
{
  const v3_tuid* iid;
  Face<Owner>* face;
};

template <typename Owner>
tresult QueryFaces(Owner& owner, const v3_tuid iid, void** object,
                   std::initializer_list<OfferedFace<Owner>> offered)
{
  if (!object)
    return kInvalidArgument;
  *object = nullptr;
  if (!iid)
    return kInvalidArgument;
  for (const OfferedFace<Owner>& candidate : offered)
    if (SameId(iid, *candidate.iid))
    {
      owner.addRef();
      *object = candidate.face;
      return kResultOk;
    }
  return kNoInterface;
}

// FUnknown's three entries for an Owner with queryInterface, addRef and release members.
template <typename Owner>
constexpr v3_funknown UnknownEntries()
{
  return {Entry<&Owner::queryInterface>::Call, Entry<&Owner::addRef>::Call,
          Entry<&Owner::release>::Call};
}

} // namespace vst3
