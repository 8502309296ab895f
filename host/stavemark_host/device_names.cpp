/*
 * Recognises the file names Windows keeps for devices and refuses an output or report path that
 * ends in one; on other platforms the check returns at once. A name is cut to its stem before the
 * first dot or colon, stripped of trailing spaces and upper-cased in ASCII. It is then compared
 * with the four fixed names and with the numbered COM and LPT forms.
 */
#include "host/stavemark_host/device_names.h"

#include "host/stavemark_host/destination_checks.h"
#include "host/system/host_error.h"
#include "host/system/system_calls.h"
#include "host/system/utf8_text.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace
{
#ifdef _WIN32
constexpr bool kNamesCanBeDevices = true;
#else
constexpr bool kNamesCanBeDevices = false;
#endif

// ASCII only, so the bytes of multibyte UTF-8 characters pass through unchanged and the sequences
// in kSuperscripts still compare byte for byte.
char Upper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsNumberedDevice(std::string_view stem)
{
  constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  // At least four bytes: a three-letter prefix and then one digit, or a longer number that can
  // only match a kSuperscripts entry.
  if (stem.size() < 4 || !(stem.starts_with("COM") || stem.starts_with("LPT")))
    return false;
  const std::string_view number = stem.substr(3);
  // A single digit must be 1 to 9, so COM0 and COM10 are ordinary names.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') ||
         std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}
} // namespace

bool IsWindowsDeviceName(std::string_view fileName)
{
  // E.g. "nul .txt" gives "nul ", then "NUL", and matches; with no dot or colon, npos keeps the
  // whole name.
  std::string_view stem = fileName.substr(0, fileName.find_first_of(".:"));
  while (stem.ends_with(' '))
    stem.remove_suffix(1);
  std::string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" ||
         IsNumberedDevice(upper);
}

void CheckNoDeviceNames(const std::string& outDir, const std::vector<TrackInfo>& tracks,
                        const std::string& reportPath)
{
  if (!kNamesCanBeDevices)
    return;
  std::vector<std::filesystem::path> destinations;
  if (!outDir.empty())
    for (const TrackInfo& track : tracks)
      destinations.push_back(OutputTrackPath(PathFromUTF8(outDir), track.name));
  if (!reportPath.empty() && reportPath != "-")
    destinations.push_back(PathFromUTF8(reportPath));
  // Only the last part of each path is tested, so a folder named like a device is not refused
  // here.
  for (const std::filesystem::path& destination : destinations)
    if (IsWindowsDeviceName(PathToUTF8(destination.filename())))
      throw HostInputError(ValidUTF8(PathToUTF8(destination)) +
                           ": is a device's name on Windows, not a file's");
}
