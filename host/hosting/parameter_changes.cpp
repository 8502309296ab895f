/*
 * Holds a block's parameter changes in fixed arrays, so filling and reading them allocates nothing
 * on the audio thread. Each parameter id gets one queue: AddQueue reuses the queue already holding
 * that id or claims the next free slot, and both the host's Add and the plug-in's addParameterData
 * go through it. Queues and points keep the order they were added in.
 */
#include "host/hosting/parameter_changes.h"

using vst3::Entry;

namespace
{

const v3_param_changes_cpp kChangesTable = {
    vst3::UnknownEntries<ParameterChanges>(),
    {Entry<&ParameterChanges::getParameterCount>::Call,
     Entry<&ParameterChanges::getParameterData>::Call,
     Entry<&ParameterChanges::addParameterData>::Call},
};

const v3_param_value_queue_cpp kQueueTable = {
    vst3::UnknownEntries<ParameterChanges::Queue>(),
    {Entry<&ParameterChanges::Queue::getParameterId>::Call,
     Entry<&ParameterChanges::Queue::getPointCount>::Call,
     Entry<&ParameterChanges::Queue::getPoint>::Call,
     Entry<&ParameterChanges::Queue::addPoint>::Call},
};

} // namespace

ParameterChanges::ParameterChanges() : mFace{&kChangesTable, this} {}

ParameterChanges::Queue::Queue() : mFace{&kQueueTable, this} {}

ParameterChanges::Queue* ParameterChanges::AddQueue(v3_param_id id) STAVEMARK_NONBLOCKING
{
  // Linear search among the queues in use; slots past mQueueCount are not looked at, whatever ids
  // they last held.
  for (std::int32_t q = 0; q < mQueueCount; ++q)
    if (mQueues[static_cast<std::size_t>(q)].getParameterId() == id)
      return &mQueues[static_cast<std::size_t>(q)];
  // Full: the change is dropped and the caller gets null.
  if (mQueueCount == kMaxQueues)
    return nullptr;
  Queue& queue = mQueues[static_cast<std::size_t>(mQueueCount++)];
  queue.Reset(id);
  return &queue;
}

bool ParameterChanges::Add(const AutomationPoint& point) STAVEMARK_NONBLOCKING
{
  Queue* queue = AddQueue(point.id);
  // False when no queue is free or the queue already holds its most points.
  return queue && queue->addPoint(point.sampleOffset, point.normalizedValue, nullptr) ==
                      vst3::kResultOk;
}

vst3::tresult ParameterChanges::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_param_changes_iid, &mFace}});
}

std::int32_t ParameterChanges::getParameterCount()
{
  return mQueueCount;
}

v3_param_value_queue** ParameterChanges::getParameterData(std::int32_t index)
{
  if (index < 0 || index >= mQueueCount)
    return nullptr;
  return mQueues[static_cast<std::size_t>(index)].Interface();
}

v3_param_value_queue** ParameterChanges::addParameterData(v3_param_id* id, std::int32_t* index)
{
  if (!id)
    return nullptr;
  Queue* queue = AddQueue(*id);
  if (!queue)
    return nullptr;
  if (index)
    *index = static_cast<std::int32_t>(queue - mQueues.data());
  return queue->Interface();
}

vst3::tresult ParameterChanges::Queue::queryInterface(const v3_tuid iid, void** object)
{
  return vst3::QueryFaces(*this, iid, object,
                          {{&v3_funknown_iid, &mFace}, {&v3_param_value_queue_iid, &mFace}});
}

vst3::tresult ParameterChanges::Queue::getPoint(std::int32_t index, std::int32_t* sampleOffset,
                                               double* value)
{
  // Both out pointers must be given; a missing one fails the whole call.
  if (index < 0 || index >= mPointCount || !sampleOffset || !value)
    return vst3::kInvalidArgument;
  *sampleOffset = mOffsets[static_cast<std::size_t>(index)];
  *value = mValues[static_cast<std::size_t>(index)];
  return vst3::kResultOk;
}

vst3::tresult ParameterChanges::Queue::addPoint(std::int32_t sampleOffset, double value,
                                               std::int32_t* index)
{
  // Points are appended as given, without sorting by offset or merging equal offsets.
  if (mPointCount == kMaxPoints)
    return vst3::kResultFalse;
  mOffsets[static_cast<std::size_t>(mPointCount)] = sampleOffset;
  mValues[static_cast<std::size_t>(mPointCount)] = value;
  if (index)
    *index = mPointCount;
  ++mPointCount;
  return vst3::kResultOk;
}
