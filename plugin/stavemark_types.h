#pragma once

#include <array>
#include <string_view>

// Parameter indices and the value lists that give parameter values their meaning.

enum EParams
{
  kOutputGain = 0,
  kBypass,
  kGroupPreset,
  kReserved3,
  kReserved4,
  kReserved5,
  kGroupID,
  kReserved7,
  kReserved8,
  kTrackType,
  kLearnThreshold,
  kOffsetType,
  kSourceOffset0,
  kSourceOffset11 = kSourceOffset0 + 11,
  kNumParams
};

enum ETrackType
{
  kTrackAuto = 0,
  kTrackKick,
  kTrackSnare,
  kTrackBass,
  kTrackLeadVocal,
  kTrackBackingVocals,
  kTrackGuitar,
  kTrackSynth,
  kTrackKeyboards,
  kTrackOther,
  kTrackDrums,
  kTrackClaps,
  kTrackCymbals,
  kNumTrackTypes
};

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

enum EGroupPreset
{
  kPresetBalanced = 0,
  kPresetVocalUpfront,
  kPresetRhythmFocus,
  kPresetGuitarHeavy,
  kPresetSynthFocus,
  kPresetAcousticKeysFocus,
  kPresetBackingLift,
  kPresetInstrumental,
  kPresetLowEndFocus,
  kNumGroupPresets
};

inline constexpr std::array<std::string_view, kNumTrackTypes> kTrackTypeNames = {
  "Auto", "Kick", "Snare", "Bass", "Lead Vocal", "Backing Vocals", "Guitar",
  "Synth", "Keyboards", "Other", "Drums", "Claps", "Cymbals"};

inline constexpr std::array<std::string_view, kNumSources> kSourceNames = {
  "Other", "Kick", "Snare", "Bass", "Lead Vocal", "Backing Vocals",
  "Guitar", "Synth", "Keyboards", "Drums", "Claps", "Cymbals"};

inline constexpr std::array<std::string_view, kNumGroupPresets> kGroupPresetNames = {
  "Balanced",     "Vocal Upfront",         "Rhythm Focus",  "Guitar Heavy", "Synth Focus",
  "Acoustic / Keys Focus", "Backing Lift", "Instrumental", "Low-End Focus"};

// The source a track type stands for; "Auto" and values outside 1..12 give the fallback.
constexpr int SourceForTrackType(int trackType, int fallback)
{
  constexpr std::array<int, kNumTrackTypes> sources = {
    -1, kSourceKick, kSourceSnare, kSourceBass, kSourceLeadVocal, kSourceBackingVocals,
    kSourceGuitar, kSourceSynth, kSourceKeyboards, kSourceOther, kSourceDrums, kSourceClaps,
    kSourceCymbals};
  if (trackType < kTrackKick || trackType >= kNumTrackTypes)
    return fallback;
  return sources[trackType];
}
