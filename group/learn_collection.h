#pragma once

class BrimelStavemark;

// The group monitor's collection step for one instance: when the transport has stopped, the
// instance is armed, has no restore pending, was not stopped by the user, its capture closed
// at the stop and its mLearnMutex is free, takes the engine section and publishes the finished
// analysis (learn result and capture progress). Returns without a change otherwise.
void CollectOfflineResult(BrimelStavemark& instance);

// Returns an instance to the unlearned, armed state after its engine forgot the result.
// mLearned, mCaptureFailure and mCaptureQueued keep their values; mResetState becomes 0 last.
void ForgetLearn(BrimelStavemark& instance);
