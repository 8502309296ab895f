/*
 * Checks that each opening of the editor fixture loads the built page again, in full.
 */
#include <fstream>
#include <sstream>
#include <string>

#include "tests/editor/editor_fixture.h"

namespace
{

using PageLoader = EditorTest;

TEST_F(PageLoader, EveryOpeningLoadsTheEmbeddedPageAgain)
{
  std::ifstream in(STAVEMARK_PAGE_HTML, std::ios::binary);
  ASSERT_TRUE(in) << STAVEMARK_PAGE_HTML;
  std::ostringstream built;
  built << in.rdbuf();

  Open();
  Close();
  Open();
  // Two openings must give two documents, not one document reused from the first opening.
  ASSERT_EQ(webView.documents.size(), 2u);
  EXPECT_TRUE(webView.documents[0] == built.str());
  EXPECT_TRUE(webView.documents[1] == built.str());
}

} // namespace
