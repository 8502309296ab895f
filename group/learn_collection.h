#pragma once

class InstanceState;

// The group monitor's collection step for one instance: when the transport has stopped, the
// instance is armed, has no restore pending, was not stopped by the user, its capture closed
// at the stop and a try-lock of its mLearnMutex succeeds, the instance collects its finished
// analysis. Returns without a change otherwise.
void CollectOfflineResult(InstanceState& instance);
