#pragma once

#include "platform/vst3/interfaces.h"

#include <utility>

namespace vst3
{

// One counted reference to an interface of another party's object, released when the holder
// goes. The interface's own functions are reached through ->, and take get() as their first
// argument: ptr->process(ptr.get(), &data).
template <typename Interface>
class Ptr
{
public:
  Ptr() = default;
  Ptr(const Ptr& other) : mObject(other.mObject) { AddRef(); }
  Ptr(Ptr&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  Ptr& operator=(Ptr other) noexcept
  {
    std::swap(mObject, other.mObject);
    return *this;
  }
  ~Ptr() { reset(); }

  // Takes over a reference the caller holds (a created or queried object).
  static Ptr Adopt(Interface** object)
  {
    Ptr ptr;
    ptr.mObject = object;
    return ptr;
  }
  // Adds a reference of its own (an object handed in by a call).
  static Ptr Share(Interface** object)
  {
    Ptr ptr = Adopt(object);
    ptr.AddRef();
    return ptr;
  }

  // The object's other interface, or an empty holder when it offers none.
  template <typename Other>
  Ptr<Other> Query(const v3_tuid iid) const
  {
    Other** other = nullptr;
    if (!mObject || v3_cpp_obj_query_interface(mObject, iid, &other) != V3_OK || !other)
      return {};
    return Ptr<Other>::Adopt(other);
  }

  void reset()
  {
    if (mObject)
      v3_cpp_obj_unref(std::exchange(mObject, nullptr));
  }

  Interface** get() const { return mObject; }
  Interface* operator->() const { return v3_cpp_obj(mObject); }
  explicit operator bool() const { return mObject != nullptr; }

private:
  void AddRef()
  {
    if (mObject)
      v3_cpp_obj_ref(mObject);
  }

  Interface** mObject = nullptr;
};

} // namespace vst3
