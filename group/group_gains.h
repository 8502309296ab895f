#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One member of a group as the gain computation sees it.
struct GroupMember
{
  bool valid = false;
  std::uint32_t source = 0;     // ESource of its learn result
  double inputLUFS = -100.0;    // reference-band loudness minus the input normalisation
  double baseGainDB = 0.0;      // the gain the member's own learn computed
  double maxCorrectionDB = 12.0;
  int bandIndex = -1;
};

struct GroupGainResult
{
  bool complete = false;  // every member was usable and `gains` holds one gain per member
  std::uint32_t validCount = 0;
  bool hasReference = false;
  int referenceIndex = -1;
  std::uint32_t referenceClass = 0;
  double referenceLevel = -100.0;  // inputLUFS + baseGainDB of the reference
  std::vector<double> gains;       // dB, in member order
};

inline constexpr double kMaxGroupCorrectionDB = 12.0;
inline constexpr double kMaxGroupGainDB = 60.0;

// How far below the reference level each source class sits, by ESource; other values sit at 0.
double BelowReferenceDB(std::uint32_t source);

// +3 dB for the classes a Group Preset favours, -3 dB for those it recedes, 0 otherwise.
double GroupStyleOffset(std::uint32_t preset, std::uint32_t source);

// The word that names a source class in log lines ("other" for anything unknown).
const char* SourceClassWord(std::uint32_t source);

// The preset's name for log lines; anything outside 1..8 is "Balanced".
const char* GroupPresetName(std::uint32_t preset);

// Picks the reference member (snare, else kick, else drums, else lead vocal; the loudest of the
// first class present) and places every member relative to it by class and preset style.
GroupGainResult ComputeGroupGains(const std::vector<GroupMember>& members, std::uint32_t preset);
