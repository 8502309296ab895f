#pragma once

// exp(-1 / (ms milliseconds at rate in samples)); 0 (no smoothing) when the rate or the time is
// not positive.
double OnePoleCoefficient(double rate, double ms);

// A one-pole level follower: rises with the attack coefficient, falls with the release one.
class LevelFollower
{
public:
  void setSampleRate(int rate) { mSampleRate = rate; }
  void setAttack(double ms) { mAttack = OnePoleCoefficient(mSampleRate, ms); }
  void setRelease(double ms) { mRelease = OnePoleCoefficient(mSampleRate, ms); }
  void setAttackCoefficient(double coefficient) { mAttack = coefficient; }
  void setReleaseCoefficient(double coefficient) { mRelease = coefficient; }
  double getAttackCoefficient() const { return mAttack; }
  double getReleaseCoefficient() const { return mRelease; }

  double process(double x)
  {
    mValue = x + (mValue - x) * (x > mValue ? mAttack : mRelease);
    return mValue;
  }

private:
  double mValue = 0.0;
  int mSampleRate = 0;
  double mAttack = 0.0;
  double mRelease = 0.0;
};
