#include "editor/page/bundler/page_bundle.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace stavemark::bundler {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

bool ContainsNoCase(std::string_view text, std::string_view needle)
{
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::string MimeType(std::string_view path)
{
  static const std::map<std::string, std::string, std::less<>> types = {
    {".svg", "image/svg+xml"}, {".png", "image/png"}, {".woff", "font/woff"},
    {".woff2", "font/woff2"}};
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos)
  {
    const auto found = types.find(path.substr(dot));
    if (found != types.end())
      return found->second;
  }
  throw BundleError("no data URL type for " + std::string(path));
}

std::string DataUrl(const std::string& path, const ReadAsset& read)
{
  return "data:" + MimeType(path) + ";base64," + EncodeBase64(read(path));
}

// Removes "//# sourceMappingURL=..." lines and "/*# sourceMappingURL=... */" comments.
std::string WithoutSourceMaps(std::string text)
{
  for (std::size_t at = text.find("# sourceMappingURL="); at != std::string::npos;
       at = text.find("# sourceMappingURL=", at))
  {
    if (at >= 2 && text.compare(at - 2, 2, "/*") == 0)
    {
      const std::size_t end = text.find("*/", at);
      text.erase(at - 2, end == std::string::npos ? std::string::npos : end + 2 - (at - 2));
      at -= 2;
    }
    else if (at >= 2 && text.compare(at - 2, 2, "//") == 0)
    {
      const std::size_t end = text.find('\n', at);
      text.erase(at - 2, end == std::string::npos ? std::string::npos : end - (at - 2));
      at -= 2;
    }
    else
    {
      at += 1;
    }
  }
  return text;
}

// Replaces every occurrence of open + path + close, for paths that are not data URLs already.
template <typename Replace>
std::string ReplaceReferences(std::string_view text, std::string_view open, std::string_view close,
                              Replace replace)
{
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, from))
  {
    const std::size_t pathStart = at + open.size();
    const std::size_t pathEnd = text.find(close, pathStart);
    if (pathEnd == std::string_view::npos)
      break;
    const std::string path(text.substr(pathStart, pathEnd - pathStart));
    out.append(text.substr(from, at - from));
    if (StartsWith(path, "data:"))
      out.append(text.substr(at, pathEnd + close.size() - at));
    else
      out.append(replace(path));
    from = pathEnd + close.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string InlineStyle(const std::string& path, const ReadAsset& read)
{
  std::string css = WithoutSourceMaps(read(path));
  css = ReplaceReferences(css, "url(\"", "\")", [&](const std::string& asset) {
    return "url(\"" + DataUrl(asset, read) + "\")";
  });
  if (ContainsNoCase(css, "</style"))
    throw BundleError(path + " holds a closing style tag");
  return "<style>\n" + css + "\n</style>";
}

std::string InlineScript(const std::string& path, const ReadAsset& read)
{
  const std::string script = WithoutSourceMaps(read(path));
  if (ContainsNoCase(script, "</script"))
    throw BundleError(path + " holds a closing script tag");
  return "<script>\n" + script + "\n</script>";
}

} // namespace

std::string EncodeBase64(std::string_view bytes)
{
  static constexpr char alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3)
  {
    const unsigned triple = static_cast<unsigned char>(bytes[i]) << 16 |
                            static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[triple >> 18 & 63];
    out += alphabet[triple >> 12 & 63];
    out += alphabet[triple >> 6 & 63];
    out += alphabet[triple & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0)
  {
    unsigned triple = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2)
      triple |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[triple >> 18 & 63];
    out += alphabet[triple >> 12 & 63];
    out += rest == 2 ? alphabet[triple >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BundlePage(std::string_view html, const ReadAsset& read)
{
  // Images first, while the only other src attributes are those of the external scripts.
  std::string page = ReplaceReferences(html, " src=\"", "\"", [&](const std::string& path) {
    const bool script = path.ends_with(".js");
    return " src=\"" + (script ? path : DataUrl(path, read)) + "\"";
  });
  page = ReplaceReferences(page, "<script src=\"", "\"></script>",
                           [&](const std::string& path) { return InlineScript(path, read); });
  page = ReplaceReferences(page, "<link rel=\"stylesheet\" href=\"", "\">",
                           [&](const std::string& path) { return InlineStyle(path, read); });
  if (page.size() >= kMaxPageBytes)
    throw BundleError("the page has " + std::to_string(page.size()) + " bytes; it must stay below " +
                      std::to_string(kMaxPageBytes));
  return page;
}

std::string EmbeddedPageSource(std::string_view page)
{
  const std::string text = EncodeBase64(page);
  std::string out =
    "// Generated from the editor page sources at build time; do not edit.\n"
    "#include \"editor/page/embedded_page.h\"\n\n"
    "namespace stavemark {\n\n"
    "const std::string_view kEmbeddedPageBase64[] = {\n";
  std::size_t pieces = 0;
  for (std::size_t at = 0; at < text.size(); at += kPieceLength, ++pieces)
    out += "  \"" + text.substr(at, kPieceLength) + "\",\n";
  if (pieces == 0)
  {
    out += "  \"\",\n";
    pieces = 1;
  }
  out += "};\n\n";
  out += "const std::size_t kEmbeddedPageBase64Pieces = " + std::to_string(pieces) + ";\n";
  out += "const std::size_t kEmbeddedPageSize = " + std::to_string(page.size()) + ";\n\n";
  out += "} // namespace stavemark\n";
  return out;
}

} // namespace stavemark::bundler
