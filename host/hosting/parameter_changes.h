#pragma once

#include "platform/nonblocking.h"
#include "platform/vst3/interface_entry.h"

#include <array>
#include <atomic>
#include <cstdint>

// A parameter change the host plays with a block: the parameter, the frame of the block it
// takes effect at, and its normalised value.
struct AutomationPoint
{
  v3_param_id id = 0;
  std::int32_t sampleOffset = 0;
  double normalizedValue = 0.0;
};

// The parameter changes the host hands to an instance with one block (IParameterChanges): a
// queue of points per parameter. Filled on the audio thread before the block, in room of its
// own, so nothing is allocated. The host owns it; the instance's references are only counted.
class ParameterChanges
{
public:
  static constexpr int kMaxQueues = 32;
  static constexpr int kMaxPoints = 64;

  ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  v3_param_changes** Interface() { return vst3::InterfacePointer<v3_param_changes>(mFace); }

  void Clear() STAVEMARK_NONBLOCKING { mQueueCount = 0; }
  // Adds a point to its parameter's queue; false when there is no room for it.
  bool Add(const AutomationPoint& point) STAVEMARK_NONBLOCKING;

  vst3::tresult queryInterface(const v3_tuid iid, void** object);
  std::uint32_t addRef() { return ++mReferences; }
  std::uint32_t release() { return --mReferences; }
  std::int32_t getParameterCount();
  v3_param_value_queue** getParameterData(std::int32_t index);
  v3_param_value_queue** addParameterData(v3_param_id* id, std::int32_t* index);

  // One parameter's points, in the order they were added.
  class Queue
  {
  public:
    Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    v3_param_value_queue** Interface()
    {
      return vst3::InterfacePointer<v3_param_value_queue>(mFace);
    }
    void Reset(v3_param_id id) STAVEMARK_NONBLOCKING
    {
      mId = id;
      mPointCount = 0;
    }

    vst3::tresult queryInterface(const v3_tuid iid, void** object);
    std::uint32_t addRef() { return ++mReferences; }
    std::uint32_t release() { return --mReferences; }
    v3_param_id getParameterId() { return mId; }
    std::int32_t getPointCount() { return mPointCount; }
    vst3::tresult getPoint(std::int32_t index, std::int32_t* sampleOffset, double* value);
    vst3::tresult addPoint(std::int32_t sampleOffset, double value, std::int32_t* index);

  private:
    vst3::Face<Queue> mFace;
    v3_param_id mId = 0;
    std::array<std::int32_t, kMaxPoints> mOffsets{};
    std::array<double, kMaxPoints> mValues{};
    std::int32_t mPointCount = 0;
    std::atomic<std::uint32_t> mReferences{1};
  };

private:
  Queue* AddQueue(v3_param_id id) STAVEMARK_NONBLOCKING;

  vst3::Face<ParameterChanges> mFace;
  std::array<Queue, kMaxQueues> mQueues;
  std::int32_t mQueueCount = 0;
  std::atomic<std::uint32_t> mReferences{1};
};
