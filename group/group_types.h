#pragma once

#include "analysis/source_classes.h"

#include <array>
#include <string_view>

// The value lists of the Track Type and Group Preset parameters, which the group reads too.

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
