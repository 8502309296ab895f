/*
 * Checks BundlePage, which inlines a page's scripts, stylesheets, fonts and images from a reader
 * callback, and EmbeddedPageSource, which writes the page as base64 pieces for compiling in.
 * Refusals come through as BundleError.
 */
#include "editor/page/bundler/page_bundle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using stavemark::bundler::BundleError;
using stavemark::bundler::BundlePage;

struct Assets
{
  std::map<std::string, std::string> files;

  // Looks a path up in files and throws BundleError for any path not listed, the same way an
  // unreadable file fails.
  std::string operator()(const std::string& path) const
  {
    const auto found = files.find(path);
    if (found == files.end())
      throw BundleError("cannot read " + path);
    return found->second;
  }
};

TEST(PageBundle, InlinesScriptsStylesImagesAndFonts)
{
  // The source map comments in both files must be dropped from the output, and the font inside the
  // stylesheet must become a data URI.
  const Assets assets{{{"a.js", "var a = 1;\n//# sourceMappingURL=a.js.map\nvar b = 2;"},
                       {"s.css", "x{src:url(\"f.woff2\")}/*# sourceMappingURL=s.css.map */"},
                       {"f.woff2", "F"},
                       {"l.svg", "<svg/>"}}};
  const std::string page = BundlePage(
    "<script src=\"a.js\"></script><link rel=\"stylesheet\" href=\"s.css\">"
    "<img src=\"l.svg\" alt=\"L\"><img src=\"data:image/png;base64,AA==\">",
    assets);
  // The source map line leaves an empty line behind. The existing data: image is left as it was.
  EXPECT_EQ(page, "<script>\nvar a = 1;\n\nvar b = 2;\n</script>"
                  "<style>\nx{src:url(\"data:font/woff2;base64,Rg==\")}\n</style>"
                  "<img src=\"data:image/svg+xml;base64,PHN2Zy8+\" alt=\"L\">"
                  "<img src=\"data:image/png;base64,AA==\">");
}

TEST(PageBundle, RefusesPagesThatCannotBeEmbedded)
{
  // The tag checks ignore case, as "</SCRIPT>" shows. A script of exactly kMaxPageBytes is already
  // too large once wrapped in the page. A gif image is not a type the bundler inlines.
  const Assets assets{{{"closing.js", "document.write('</SCRIPT>');"},
                       {"closing.css", "/* </style> */"},
                       {"big.js", std::string(stavemark::bundler::kMaxPageBytes, ' ')},
                       {"logo.gif", "G"}}};
  for (const char* html : {"<script src=\"closing.js\"></script>",
                           "<link rel=\"stylesheet\" href=\"closing.css\">",
                           "<script src=\"big.js\"></script>", "<script src=\"missing.js\"></script>",
                           "<img src=\"logo.gif\">"})
    EXPECT_THROW(BundlePage(html, assets), BundleError) << html;
}

TEST(PageBundle, SourceHoldsPiecesOfEightThousandCharacters)
{
  // 6001 bytes are 2000 full quanta plus one byte, which encode to 8004 characters: one
  // 8000-character piece and "YQ==".
  const std::string source = stavemark::bundler::EmbeddedPageSource(std::string(6001, 'a'));
  std::string firstPiece;
  for (int i = 0; i < 2000; ++i)
    firstPiece += "YWFh"; // "aaa"
  EXPECT_NE(source.find("\n  \"" + firstPiece + "\",\n  \"YQ==\",\n};"), std::string::npos);
  EXPECT_NE(source.find("kEmbeddedPageBase64Pieces = 2;"), std::string::npos);
  EXPECT_NE(source.find("kEmbeddedPageSize = 6001;"), std::string::npos);
}

} // namespace
