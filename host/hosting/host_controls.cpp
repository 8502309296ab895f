/*
 * Keeps the host's copy of parameter values current from three sources: the handler's edits,
 * restarts asking for a reread, and a block's output changes. Every value sits in an atomic slot
 * indexed by parameter id, and ids of kMaxParams or more are ignored.
 */
#include "host/hosting/host_controls.h"

HostControls::HostControls(v3_edit_controller** controller)
    : mController(controller),
      mHandler(
          [this](const char*, v3_param_id id, std::optional<double> value) {
            NoteCall();
            ++mEdits;
            // Only performEdit carries a value; begin and end edits are counted but change
            // nothing.
            if (value && id < kMaxParams)
              mValues[id].store(*value);
          },
          {},
          [this](std::int32_t flags) {
            NoteCall();
            if (flags & V3_RESTART_PARAM_VALUES_CHANGED)
              ReadAll();
          })
{
  ReadAll();
}

void HostControls::TakeOutputChanges(ParameterChanges& changes) STAVEMARK_NONBLOCKING
{
  for (std::int32_t q = 0; q < changes.getParameterCount(); ++q)
  {
    v3_param_value_queue** queue = changes.getParameterData(q);
    const auto& calls = *v3_cpp_obj(queue);
    const v3_param_id id = calls.get_param_id(queue);
    std::int32_t offset = 0;
    double value = 0.0;
    // Takes the last point; a queue with no points asks for index -1, which fails and leaves the
    // value as it was.
    if (id < kMaxParams &&
        calls.get_point(queue, calls.get_point_count(queue) - 1, &offset, &value) ==
            vst3::kResultOk)
      mValues[id].store(value);
  }
}

double HostControls::value(v3_param_id id) const
{
  return id < kMaxParams ? mValues[id].load() : 0.0;
}

void HostControls::NoteCall()
{
  if (std::this_thread::get_id() != mMainThread)
    ++mCallsOffMainThread;
}

void HostControls::ReadAll()
{
  const auto& calls = *v3_cpp_obj(mController);
  for (std::int32_t index = 0; index < calls.get_parameter_count(mController); ++index)
  {
    v3_param_info info{};
    if (calls.get_parameter_info(mController, index, &info) == vst3::kResultOk &&
        info.param_id < kMaxParams)
      mValues[info.param_id].store(calls.get_parameter_normalised(mController, info.param_id));
  }
}
