#pragma once

#include "host/audio_track.h"

#include <span>
#include <string>

// Reads a mono or stereo audio file (any format libsndfile reads). Throws HostInputError naming
// the file when it cannot be read, has no audio or has more than two channels.
AudioTrack ReadAudioTrack(const std::string& path);

// Writes each track to DIR/NAME.wav as 32-bit float WAV at its own rate and channel count. All
// files are written under temporary names first and renamed only once every one is complete,
// so a failure leaves no partial output. Throws HostInputError naming the file at fault.
void WriteTracks(const std::string& dir, std::span<const AudioTrack> tracks);

// Replaces PATH with TEXT through a temporary file and a rename. Throws HostInputError.
void WriteTextFile(const std::string& path, const std::string& text);
