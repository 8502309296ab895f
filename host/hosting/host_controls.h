#pragma once

#include "host/hosting/component_handler.h"
#include "host/hosting/parameter_changes.h"
#include "platform/nonblocking.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <thread>

// The host's own copy of an instance's parameter values, as a DAW keeps one behind its controls
// and automation lanes. The instance tells it of the values it sets itself: in a block's output
// parameter changes on the audio thread, and on the main thread by asking the host to read the
// parameters again or through an edit. The component handler belongs to the host's main
// thread (the one that made these controls): calls from any other thread are counted.
class HostControls
{
public:
  static constexpr int kMaxParams = 64;

  explicit HostControls(v3_edit_controller** controller);
  HostControls(const HostControls&) = delete;
  HostControls& operator=(const HostControls&) = delete;

  v3_component_handler** Handler() { return mHandler.Interface(); }

  // Audio thread, after a block: the last value of each parameter in its output changes.
  void TakeOutputChanges(ParameterChanges& changes) STAVEMARK_NONBLOCKING;

  // The normalised value the host shows for parameter id.
  double value(v3_param_id id) const;
  std::size_t callsOffMainThread() const { return mCallsOffMainThread.load(); }
  std::size_t edits() const { return mEdits.load(); }

private:
  void NoteCall();
  void ReadAll();

  v3_edit_controller** mController;
  std::thread::id mMainThread = std::this_thread::get_id();
  std::array<std::atomic<double>, kMaxParams> mValues{};
  std::atomic<std::size_t> mCallsOffMainThread{0};
  std::atomic<std::size_t> mEdits{0};
  ComponentHandler mHandler;
};
