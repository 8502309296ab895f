/*
 * Checks the page compiled into the plug-in and its base64 decoder. The built HTML file is read
 * from disk and must match what LoadEmbeddedPage hands its callback, followed by a zero byte.
 * DecodeEmbeddedPage is driven through a table of piece lists and sizes, and round trips through
 * EncodeBase64 cover every input length modulo three.
 */
#include "editor/page/bundler/page_bundle.h"
#include "editor/page/embedded_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using stavemark::DecodeEmbeddedPage;
using stavemark::bundler::EncodeBase64;

std::string Decoded(const std::vector<char>& buffer, std::size_t size)
{
  // Takes only the first size bytes, dropping the terminating zero the decoder appends.
  return std::string(buffer.data(), size);
}

TEST(EmbeddedPage, DecodesToTheBuiltPageFollowedByZero)
{
  std::ifstream in(STAVEMARK_PAGE_HTML, std::ios::binary);
  ASSERT_TRUE(in) << STAVEMARK_PAGE_HTML;
  std::ostringstream built;
  built << in.rdbuf();
  // A size mismatch means the embedded source and the built page come from different builds.
  ASSERT_EQ(built.str().size(), stavemark::kEmbeddedPageSize);

  std::vector<char> loaded;
  stavemark::LoadEmbeddedPage([&](const char* html) {
    // Copies one byte past the page so the terminating zero is checked too.
    loaded.assign(html, html + stavemark::kEmbeddedPageSize + 1);
  });
  ASSERT_EQ(loaded.size(), stavemark::kEmbeddedPageSize + 1);
  EXPECT_TRUE(Decoded(loaded, stavemark::kEmbeddedPageSize) == built.str());
  EXPECT_EQ(loaded.back(), 0);
  // Every piece except the last must be exactly 8000 characters; the last may be shorter.
  for (std::size_t i = 0; i + 1 < stavemark::kEmbeddedPageBase64Pieces; ++i)
    EXPECT_EQ(stavemark::kEmbeddedPageBase64[i].size(), 8000u) << "piece " << i;
}

TEST(EmbeddedPage, EachOpeningLoadsTheDocumentAgain)
{
  std::vector<std::string> loads;
  for (int opening = 0; opening < 2; ++opening)
    stavemark::LoadEmbeddedPage([&](const char* html) { loads.emplace_back(html); });
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].size(), stavemark::kEmbeddedPageSize);
  EXPECT_EQ(loads[0], loads[1]);
}

struct DecodeCase
{
  const char* name;
  std::vector<std::string_view> pieces;
  std::size_t size;
  // The buffer holds size plus one bytes, and whatever the text does not fill stays zero.
  std::string expected; // the whole buffer, the trailing zeros included
};

class DecodeEmbeddedPageTest : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeEmbeddedPageTest, DecodesIntoAZeroedBuffer)
{
  const DecodeCase& c = GetParam();
  // Pieces are decoded as one continuous text, so a quantum may span pieces, as "Y", "WJjZG", "Vm"
  // does for "abcdef".
  const std::vector<char> buffer = DecodeEmbeddedPage(c.pieces, c.size);
  ASSERT_EQ(buffer.size(), c.size + 1);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.expected);
}

using namespace std::string_literals;

// A '*' stops decoding, leaving the rest zero. Decoding also stops once size bytes are written:
// "YWJjZGVm" with size 4 yields only "abcd".
INSTANTIATE_TEST_SUITE_P(
  Cases, DecodeEmbeddedPageTest,
  testing::Values(
    DecodeCase{"NoPadding", {"YWJj"}, 3, "abc\0"s},
    DecodeCase{"OnePadding", {"YWI="}, 2, "ab\0"s},
    DecodeCase{"TwoPadding", {"YQ=="}, 1, "a\0"s},
    DecodeCase{"PiecesSplitMidQuantum", {"Y", "WJjZG", "Vm"}, 6, "abcdef\0"s},
    DecodeCase{"ShortTextLeavesZeros", {"YWJj"}, 6, "abc\0\0\0\0"s},
    DecodeCase{"StarEndsTheDocument", {"YWJj*ZGVm"}, 6, "abc\0\0\0\0"s},
    DecodeCase{"StopsAtTheSize", {"YWJjZGVm"}, 4, "abcd\0"s},
    DecodeCase{"AllBitsOfEveryByte", {"/+7d"}, 3, "\xff\xee\xdd\0"s},
    DecodeCase{"Empty", {}, 0, "\0"s}),
  [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(EmbeddedPage, EncodingRoundTripsEveryLengthModuloThree)
{
  // Lengths 1, 2 and 3 cover two, one and no padding characters, and the last string adds a zero
  // byte and high bytes.
  for (const std::string& bytes : {"x"s, "xy"s, "xyz"s, "\x00\xff\x80 bytes"s})
  {
    const std::string text = EncodeBase64(bytes);
    const std::vector<std::string_view> pieces{text};
    EXPECT_EQ(Decoded(DecodeEmbeddedPage(pieces, bytes.size()), bytes.size()), bytes);
  }
}

} // namespace
