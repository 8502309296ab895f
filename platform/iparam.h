#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iplug
{

// One plug-in parameter: its description (set once by an Init call on the main thread) and
// its value, which any thread may read or write atomically.
class IParam
{
public:
  enum EType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  enum EFlags
  {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1,
    kFlagMeta = 16,
  };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitBool(std::string_view name, bool defaultValue, std::string_view label = "",
                int flags = kFlagsNone, std::string_view offText = "off",
                std::string_view onText = "on");
  void InitEnum(std::string_view name, int defaultValue, const std::vector<std::string>& items,
                int flags = kFlagsNone);
  void InitInt(std::string_view name, int defaultValue, int minValue, int maxValue,
               std::string_view label = "", int flags = kFlagsNone);
  void InitDouble(std::string_view name, double defaultValue, double minValue, double maxValue,
                  double step, std::string_view label = "", int flags = kFlagsNone);

  // Stores v rounded to the step (halves away from zero) and clamped to the range. A value
  // that is not finite leaves the old value in place.
  void Set(double v);
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  double Value() const { return mValue.load(); }
  int Int() const { return static_cast<int>(Value()); }
  bool Bool() const { return Value() >= 0.5; }

  // Rounds to the step and clamps to the range; non-finite input gives the minimum.
  double Constrain(double v) const;
  // The value's place in the range (linear shape), constrained first and clamped to 0..1.
  double ToNormalized(double v) const;
  double FromNormalized(double normalized) const;
  double GetNormalized() const { return ToNormalized(Value()); }

  EType Type() const { return mType; }
  const std::string& Name() const { return mName; }
  const std::string& Label() const { return mLabel; }
  int Flags() const { return mFlags; }
  bool CanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  double GetDefault() const { return mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  // The parameter's description for an editor page, as one compact JSON object: "id" (idx),
  // "name", "type", "min", "max", "default", "step", "rate", "displayType" and "label".
  void GetJSON(std::string& json, int idx) const;
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  const std::string& DisplayText(int index) const { return mDisplayTexts.at(index); }
  // The value as a host shows it: an item's text, or the number (with the step's decimals)
  // without its label.
  std::string GetDisplay(double v) const;
  // The value a host's text stands for: an item's text, or a number, which may be followed by
  // the label. Empty when the text is neither.
  std::optional<double> ValueFromDisplay(std::string_view text) const;

private:
  void Init(EType type, std::string_view name, double defaultValue, double minValue,
            double maxValue, double step, std::string_view label, int flags);

  std::atomic<double> mValue{0.0};
  EType mType = kTypeNone;
  std::string mName;
  std::string mLabel;
  int mFlags = kFlagsNone;
  double mDefault = 0.0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 0.0;
  std::vector<std::string> mDisplayTexts;
};

} // namespace iplug
