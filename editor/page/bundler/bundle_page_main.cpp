// Build step: stavemark-page-bundler PAGE_HTML OUT_HTML OUT_CPP
// Inlines the page's scripts, styles, fonts and images into one document and writes it,
// together with the C++ source that embeds it as base64 pieces.
#include "editor/page/bundler/page_bundle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw stavemark::bundler::BundleError("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush())
    throw stavemark::bundler::BundleError("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 4)
  {
    std::fprintf(stderr, "usage: %s PAGE_HTML OUT_HTML OUT_CPP\n", argv[0]);
    return 2;
  }
  try
  {
    const std::filesystem::path source(argv[1]);
    const std::filesystem::path folder = source.parent_path();
    const std::string page = stavemark::bundler::BundlePage(
      ReadFile(source), [&](const std::string& path) { return ReadFile(folder / path); });
    WriteFile(argv[2], page);
    WriteFile(argv[3], stavemark::bundler::EmbeddedPageSource(page));
  }
  catch (const std::exception& error)
  {
    std::fprintf(stderr, "stavemark-page-bundler: %s\n", error.what());
    return 1;
  }
  return 0;
}
