#pragma once

#include "host/tracks/audio_track.h"

#include <vector>

// A short multitrack the host balances when it is given no files: a kick, a snare, a bass line
// and a voice-like track, one bar pattern at 120 bpm, each at its own level.
std::vector<AudioTrack> SynthesizeDemoTracks(double sampleRate = 48000.0, double seconds = 12.0);
