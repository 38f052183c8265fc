#include "platform/permissions/kept_answers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(KeptAnswers, ReadsBackOnlyVerdictsOnOriginsAPromptCouldName) {
  const std::string text =
      "allow https://panel.orvane.example\n"
      "deny http://127.0.0.1:8080\n"
      "allow https://panel.orvane.example/app\n"  // a path: not an origin
      "allow https://Upper.Example\n"             // not as a prompt spells it
      "allow app://localhost\n"                   // never asked about
      "maybe https://other.example\n"
      "deny  https://spaced.example\n"
      "\n"
      "deny https://xn--mller-kva.example";  // the last line needs no newline
  EXPECT_EQ(parse_kept_answers(text),
            (std::map<std::string, Answer>{{"https://panel.orvane.example", Answer::Allow},
                                           {"http://127.0.0.1:8080", Answer::Deny},
                                           {"https://xn--mller-kva.example", Answer::Deny}}));
  // What is written reads back the same.
  auto answers = parse_kept_answers(text);
  EXPECT_EQ(parse_kept_answers(kept_answers_text(answers)), answers);
}

TEST(KeptAnswers, AFileWithMoreOriginsThanTheBoundIsCutThere) {
  std::string text;
  for (std::size_t i = 0; i < kMaxKeptOrigins + 10; ++i)
    text += "allow https://site" + std::to_string(i) + ".example\n";
  EXPECT_EQ(parse_kept_answers(text).size(), kMaxKeptOrigins);
}

TEST(KeptAnswers, AreWrittenWholeAndPrivateAndAMissingFileIsNoAnswers) {
  char pattern[] = "/tmp/orvane-kept-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const std::string path = dir / "permissions";
  auto none = read_kept_answers(path);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  std::ofstream(path) << "deny https://old.example\n";
  chmod(path.c_str(), 0644);
  const std::map<std::string, Answer> answers = {{"https://news.example", Answer::Allow}};
  ASSERT_TRUE(write_kept_answers(path, answers));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = read_kept_answers(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, answers);
  // Nothing staged is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);

  // A folder where the file should be is an error, not an empty list.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(read_kept_answers(path));
  EXPECT_FALSE(write_kept_answers(path, answers));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane::platform
