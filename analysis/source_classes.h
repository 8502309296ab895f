/*
 * Numbers the source classes 0 to 11 and gives each its display name, looked up by that number.
 */
#pragma once

#include <array>
#include <string_view>

// Numbers every source class everywhere; a value outside 0..11 means none.
enum ESource
{
  kSourceOther = 0,
  kSourceKick,
  kSourceSnare,
  kSourceBass,
  kSourceLeadVocal,
  kSourceBackingVocals,
  kSourceGuitar,
  kSourceSynth,
  kSourceKeyboards,
  kSourceDrums,
  kSourceClaps,
  kSourceCymbals,
  kNumSources
};

// The array is sized by kNumSources, so a new class needs its name at the same position as its
// enumerator.
inline constexpr std::array<std::string_view, kNumSources> kSourceNames = {
  "Other", "Kick", "Snare", "Bass", "Lead Vocal", "Backing Vocals",
  "Guitar", "Synth", "Keyboards", "Drums", "Claps", "Cymbals"};
