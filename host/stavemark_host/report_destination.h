#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest file taken for a report of a previous run: a report holds a few kilobytes an
// instance, so a longer file is something else, and is not read whole to find that out.
inline constexpr std::size_t kMaxReportBytes = 64u << 20;

// Whether the text is a report as the host writes it: a JSON object with an "instances" member.
bool IsReportText(std::string_view text);

// A report replaces only an earlier report or an empty file; a file that is anything else, and
// a name that leads to a device, a pipe or a standard stream, is refused with HostInputError.
// A missing file, or a folder (which the writes refuse themselves), passes.
void CheckReportReplaces(const std::string& reportPath);
