#pragma once

#include "analysis/decibels.h"

#include <atomic>

// How a gain reaches the audio: the group and the main thread request a gain in dB, the audio
// thread takes the request at its next block and glides the output towards the target.
struct GainHandOver
{
  std::atomic<double> pendingDB{0.0};  // the requested gain; stored before the flag
  std::atomic<bool> pending{false};    // raised by a request, taken by the audio thread
  std::atomic<double> appliedDB{0.0};  // the gain in force, or about to be
  std::atomic<double> linear{1.0};     // appliedDB as the factor the audio glides to

  // Asks the audio thread to apply a gain at its next block.
  void request(double gainDB)
  {
    pendingDB = gainDB;
    pending = true;
  }

  // Puts a gain in force at once, without a request.
  void apply(double gainDB)
  {
    linear = DBToLinear(gainDB);
    appliedDB = gainDB;
  }

  void returnToUnity()
  {
    linear = 1.0;
    appliedDB = 0.0;
  }
};
