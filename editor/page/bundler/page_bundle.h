#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace stavemark::bundler {

// A page that cannot be embedded: a missing asset, a script or style that holds its own
// closing tag, or a page too large.
struct BundleError : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

// The finished page must stay below this many bytes.
inline constexpr std::size_t kMaxPageBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kPieceLength = 8000;

// Reads an asset named by a path relative to the page's folder; throws BundleError when it
// cannot.
using ReadAsset = std::function<std::string(const std::string& path)>;

// Inlines every external script, style sheet, image and font of the page: scripts and style
// sheets become inline blocks (without their sourceMappingURL comments), images and fonts
// data URLs. Throws BundleError for a page that cannot be embedded.
std::string BundlePage(std::string_view html, const ReadAsset& read);

// Standard base64 with "=" padding and no line breaks.
std::string EncodeBase64(std::string_view bytes);

// The C++ source that defines the embedded page's constants for this page.
std::string EmbeddedPageSource(std::string_view page);

} // namespace stavemark::bundler
