// Arbitrary host names through the whole classification path. Besides the sanitizers, checks
// the properties the rest of the plug-in relies on: the normalised text is spaced lower-case
// ASCII, the classifier never answers Other, and the kept name is valid UTF-8 for any document.
#include "plugin/track_name.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
void Require(bool condition)
{
  if (!condition)
    std::abort();
}

bool IsNormalizedText(std::string_view text)
{
  if (text.empty() || text.front() != ' ' || text.back() != ' ' || text.find("  ") != text.npos)
    return false;
  for (const char c : text)
    if (!(c == ' ' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view hostName(reinterpret_cast<const char*>(data), size);

  Require(IsNormalizedText(NormalizeTrackName(hostName)));

  const std::string clean = CleanTrackName(hostName);
  Require(clean.size() <= kMaxTrackNameBytes);
  const auto hint = ClassifyTrackName(clean);
  Require(!hint || (*hint > kSourceOther && *hint < kNumSources));
  Require(ClassificationWord(hint)[0] != '\0');

  const std::string stored = StoredTrackName(hostName);
  try
  {
    (void)nlohmann::json(stored).dump();
  }
  catch (const nlohmann::json::exception&)
  {
    std::abort();  // the kept name would break every document that carries it
  }
  return 0;
}
