#include "platform/permissions/kept_answers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// The writer's thread, held inside its first write until the test lets go,
// as a data folder on a hung mount would hold it.
TEST(KeptAnswersWriter, NeverMakesTheAnswerWaitAndWritesTheNewestLast) {
  using Answers = KeptAnswersWriter::Answers;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<Answers> written;
  auto answers = [](int n) {
    Answers a;
    for (int i = 0; i < n; ++i) a["https://site" + std::to_string(i) + ".example"] = Answer::Allow;
    return a;
  };
  {
    bool entered = false;
    KeptAnswersWriter writer([&](const Answers& a) {
      std::unique_lock lock(mutex);
      entered = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
      written.push_back(a);
    });
    writer.write(answers(1));
    bool in_first = false;
    {
      std::unique_lock lock(mutex);
      in_first = changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered; });
      released = !in_first;  // a failing test must not leave the writer held
    }
    ASSERT_TRUE(in_first);
    // The first is being written (and held there); these come meanwhile,
    // and each returns at once.
    const auto start = std::chrono::steady_clock::now();
    writer.write(answers(2));
    writer.write(answers(3));
    writer.write(answers(4));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(written.empty());
      released = true;
    }
    changed.notify_all();
    // Destroyed with the newest perhaps not yet written: it is, first.
  }
  // Those that came during the first write were one write, of the newest.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], answers(1));
  EXPECT_EQ(written[1], answers(4));
}

// A write that does not end (a mount that no longer answers) keeps the
// writer's end waiting only so long; the write is left to its thread.
TEST(KeptAnswersWriter, AWriteThatHangsHoldsItsEndOnlySoLong) {
  struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool done = false;
  };
  auto latch = std::make_shared<Latch>();
  auto writer = std::make_unique<KeptAnswersWriter>(
      [latch](const KeptAnswersWriter::Answers&) {
        std::unique_lock lock(latch->mutex);
        latch->changed.wait(lock, [&] { return latch->released; });
        latch->done = true;
        latch->changed.notify_all();
      },
      std::chrono::milliseconds(200));
  writer->write({{"https://news.example", Answer::Allow}});
  const auto start = std::chrono::steady_clock::now();
  writer.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The thread, left alone, still finishes the write once the file system
  // answers, with what it holds.
  std::unique_lock lock(latch->mutex);
  EXPECT_FALSE(latch->done);
  latch->released = true;
  latch->changed.notify_all();
  EXPECT_TRUE(latch->changed.wait_for(lock, std::chrono::seconds(30), [&] { return latch->done; }));
}

TEST(KeptAnswersWriter, WritesTheFileTheAnswersWereGivenFor) {
  char pattern[] = "/tmp/orvane-kept-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const std::string path = dir / "permissions";
  const std::map<std::string, Answer> answers = {{"https://news.example", Answer::Deny}};
  {
    KeptAnswersWriter writer(
        [&](const KeptAnswersWriter::Answers& a) { ASSERT_TRUE(write_kept_answers(path, a)); });
    writer.write(answers);
  }
  auto back = read_kept_answers(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, answers);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane::platform
