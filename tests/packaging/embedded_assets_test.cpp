/*
 * Compares the embedded asset table with the page file on disk, then consumes that page piece by
 * piece to pin its size and structure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/assets.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, TableHoldsOnlyTheStartPageWithTheFilesBytes) {
  const auto assets = orvane::assets::all();
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(assets[0].path, "/index.html");

  const std::string on_disk = read_file(ORVANE_INDEX_HTML_PATH);
  // An unreadable file also yields an empty string, so this separates a bad path from a content
  // mismatch.
  ASSERT_FALSE(on_disk.empty());
  EXPECT_EQ(assets[0].content, on_disk);
}

TEST(EmbeddedAssets, StartPageIsAnEmptyDocumentOf472Bytes) {
  const std::string_view page = orvane::assets::all()[0].content;
  EXPECT_EQ(page.size(), 472u);

  // "<!doctype html>", one comment, then the empty document and nothing else.
  constexpr std::string_view kDoctype = "<!doctype html>";
  constexpr std::string_view kDocument = "<html><body></body></html>";
  ASSERT_TRUE(page.starts_with(kDoctype));
  std::string_view rest = page.substr(kDoctype.size());
  // find_first_not_of gives npos when just blanks remain; the clamp keeps remove_prefix within the
  // view, which it requires.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \n"), rest.size()));
  ASSERT_TRUE(rest.starts_with("<!--"));
  const auto comment_end = rest.find("-->");
  ASSERT_NE(comment_end, std::string_view::npos);
  // The search starts at 4, past the opening marker already matched.
  EXPECT_EQ(rest.find("<!--", 4), std::string_view::npos) << "more than one comment";
  rest.remove_prefix(comment_end + 3);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \n"), rest.size()));
  EXPECT_TRUE(rest == kDocument || rest == std::string(kDocument) + "\n") << rest;
}

}  // namespace
