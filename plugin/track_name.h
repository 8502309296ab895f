#pragma once

#include "plugin/stavemark_types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Guessing a track's source class from the name the host gives its mixer track.

// Longest part of a host's track name that is kept and classified, in bytes.
inline constexpr std::size_t kMaxTrackNameBytes = 120;

// The host's name as the classifier reads it: bytes up to the first NUL, at most
// kMaxTrackNameBytes of them, with control bytes, the space and DEL turned into spaces.
std::string CleanTrackName(std::string_view hostName);

// The host's name as it is kept for labels and documents: the same cut and the same spaces,
// but ending on a whole character and with every invalid UTF-8 sequence replaced by U+FFFD,
// so that any JSON document carrying it can be written.
std::string StoredTrackName(std::string_view hostName);

// Lower-case ASCII words, each surrounded by single spaces; accented Latin letters folded.
std::string NormalizeTrackName(std::string_view name);

// True when the normalised text holds the keyword as a whole word, digits allowed after it.
bool HasKeyword(std::string_view normalizedText, std::string_view keyword);

// The source class the name points at; never kSourceOther. No result when the name names no
// class or more than one.
std::optional<ESource> ClassifyTrackName(std::string_view name);

// The word the diagnostic line shows for a classification result.
const char* ClassificationWord(std::optional<ESource> hint);
