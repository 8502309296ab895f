#pragma once

#include "host/audio_track.h"

#include <cstddef>
#include <string>

// The lowest and highest sample rates of a track the host plays.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;

// Reads a mono or stereo audio file (any format libsndfile reads) in chunks, holding one float
// copy. The header's frame count is only a hint: the track grows as frames arrive, and a track
// that would take more than memoryBudgetBytes is refused. Throws HostInputError naming the
// file when it cannot be read, has no audio, has more than two channels, a rate outside
// kLowestSampleRate..kHighestSampleRate, a header that claims another length than its audio,
// or too much audio for memory.
AudioTrack ReadAudioTrack(const std::string& path, std::size_t memoryBudgetBytes);
// The same with half of the memory the system has available as the budget: the capture of the
// track needs as much again.
AudioTrack ReadAudioTrack(const std::string& path);

// Writes the track to PATH as 32-bit float WAV at its own rate and channel count, a chunk at a
// time. Throws HostRunError naming the file (as `shownAs`, when given) when it cannot be
// written in full.
void WriteWaveFile(const std::string& path, const AudioTrack& track,
                   const std::string& shownAs = "");

// Writes each track to DIR/NAME.wav, all or none (see RunOutputs).
void WriteTracks(const std::string& dir, const std::vector<AudioTrack>& tracks);
