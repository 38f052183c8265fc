// begin and chunk against a real staging folder in a private cache folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <random>

#include "tests/update/base64_reference.h"
#include "tests/update/update_fixture.h"

namespace orvane::update {
namespace {

using platform::Json;
using testing::encode_base64;
using DownloadFlow = testing::UpdateFixture;

TEST_F(DownloadFlow, BeginCreatesAnEmptyStagingFileAndChunksAppend) {
  // The answer is the path of the staged file. The folders and the space in the name sent are gone
  // from it, so "../../tmp/Setup 1.2.deb" ends up inside the staging folder as "Setup1.2.deb".
  auto begun = call("orvane_update_begin", R"({"filename":"../../tmp/Setup 1.2.deb","total":6})");
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, Json(staged("Setup1.2.deb")));
  EXPECT_TRUE(exists(staged("Setup1.2.deb")));
  EXPECT_EQ(read_file(staged("Setup1.2.deb")), "");
  EXPECT_EQ(mode_of(staging_dir()) & 077, 0u);

  EXPECT_EQ(chunk("QUJD").value, Json(3));
  // The newline is skipped by the decoder. The answer is the running count of decoded bytes, 3 +
  // 3, not of characters sent.
  EXPECT_EQ(chunk("REVG\n").value, Json(6));
  EXPECT_EQ(read_file(staged("Setup1.2.deb")), "ABCDEF");

  const auto events = app.events();
  // One event for each chunk and none for begin.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "orvane://update-progress");
  EXPECT_EQ(events[0].payload.dump(), R"({"received":3,"total":6,"percent":50})");
  EXPECT_EQ(events[1].payload.dump(), R"({"received":6,"total":6,"percent":100})");
}

TEST_F(DownloadFlow, StagedBytesEqualTheDecodedPieces) {
  std::mt19937 random(99);
  std::string data(300000 + 2, '\0');
  for (auto& c : data) c = static_cast<char>(random());
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"big.AppImage"})").ok);
  std::uint64_t received = 0;
  // Full pieces are a multiple of 3 bytes and encode without padding. The last one has 5090 bytes,
  // two more than a multiple of 3, so it ends in "=" and each piece has to be decoded on its own.
  for (std::size_t at = 0; at < data.size(); at += 3 * 4096) {
    const std::string piece = data.substr(at, 3 * 4096);
    received += piece.size();
    EXPECT_EQ(chunk(encode_base64(piece)).value, Json(received));
  }
  EXPECT_EQ(read_file(staged("big.AppImage")), data);
}

TEST_F(DownloadFlow, OneByteChunksOfThreeReportRoundedPercents) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb","total":3})").ok);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(chunk("QQ==").ok);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 3u);
  // Rounded to the nearest whole number, not cut: 1 of 3 is 33.3 and gives 33, 2 of 3 is 66.7 and
  // gives 67.
  EXPECT_EQ(events[0].payload["percent"], 33);
  EXPECT_EQ(events[1].payload["percent"], 67);
  EXPECT_EQ(events[2].payload["percent"], 100);
}

TEST_F(DownloadFlow, MoreThanTheTotalIsCappedAtChunkAndRefusedAtInstall) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb","total":10})").ok);
  // Bytes beyond the total are still accepted and counted. Only the percent is capped, where 12 of
  // 10 would be 120; the count stays true.
  EXPECT_EQ(chunk(encode_base64("0123456789AB")).value, Json(12));
  EXPECT_EQ(app.events().back().payload.dump(), R"({"received":12,"total":10,"percent":100})");
  auto install = call("orvane_update_install", "{}");
  EXPECT_FALSE(install.ok);
  EXPECT_EQ(install.value, Json("size mismatch"));
}

TEST_F(DownloadFlow, NothingToAppendToOrInstallBeforeBegin) {
  EXPECT_EQ(chunk("QQ==").value, Json("no download in progress"));
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("no download in progress"));
  // The text is decoded before the pending download is looked for, so a bad piece gets this answer
  // even when there is nothing to append to.
  EXPECT_EQ(chunk("Q!").value, Json("bad base64"));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(DownloadFlow, InstallBeforeAnyChunkIsIncomplete) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb","total":0})").ok);
  // The 0 bytes received equal the total of 0, yet a matching count is not enough when no chunk
  // has come.
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("incomplete download"));
}

TEST_F(DownloadFlow, SecondBeginWithTheSameNameStartsOver) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  EXPECT_EQ(read_file(staged("a.deb")), "");
  EXPECT_EQ(chunk("QQ==").value, Json(1));
  EXPECT_EQ(read_file(staged("a.deb")), "A");
}

TEST_F(DownloadFlow, BeginWithAnotherNameForgetsTheEarlierDownload) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"b.deb"})").ok);
  EXPECT_EQ(chunk("QQ==").value, Json(1));
  // Only the pending download is replaced: the count starts again from 0, while the earlier file
  // stays on disk with its bytes.
  EXPECT_EQ(read_file(staged("a.deb")), "ABC");
  EXPECT_EQ(read_file(staged("b.deb")), "A");
}

TEST_F(DownloadFlow, RefusedNamesLeaveThePendingDownloadAndTheDiskAlone) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"setup.zip"})").value,
            Json("unsupported installer kind"));
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"dir/"})").value,
            Json("bad installer name"));
  EXPECT_FALSE(exists(staged("setup.zip")));
  // 3 + 1: the refused calls to begin changed neither the count nor the download that chunks go
  // to.
  EXPECT_EQ(chunk("QQ==").value, Json(4));
}

TEST_F(DownloadFlow, EmptyPieceKeepsTheCountAndStillReports) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb","total":4})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));
  EXPECT_EQ(chunk("").value, Json(3));
  ASSERT_EQ(app.events().size(), 2u);
  EXPECT_EQ(app.events().back().payload.dump(), R"({"received":3,"total":4,"percent":75})");
}

// The digest install relies on is the hash of the file the pieces made,
// whatever their sizes and their order (a smaller piece after larger ones is
// decoded into a larger buffer whose tail must stay out of the hash).
TEST_F(DownloadFlow, DigestOfTheAppendsIsTheHashOfTheStagedFile) {
  ASSERT_GE(sodium_init(), 0);
  const struct {
    const char* what;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"one piece", {100000}},
      {"shrinking pieces", {65536, 65536, 300, 1, 0, 20000}},
      {"growing pieces", {1, 10, 1000, 1 << 20}},
  };
  std::mt19937 random(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins again under the same name, so the digest has to start afresh together with
    // the emptied file; one carried over from the case before would not match.
    ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
    std::size_t received = 0;
    for (std::size_t size : c.sizes) {
      std::string piece(size, '\0');
      for (char& byte : piece) byte = char(random());
      received += size;
      ASSERT_EQ(chunk(encode_base64(piece)).value, Json(received));
    }
    const std::string file = read_file(staged("a.deb"));
    ASSERT_EQ(file.size(), received);
    Digest expected;
    crypto_generichash(expected.data(), expected.size(),
                       reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr,
                       0);
    auto slot = app.state().get<DownloadSlot>();
    ASSERT_TRUE(slot);
    auto digest = slot->with_lock([](std::optional<PendingDownload>& pending) -> Result<Digest> {
      // The order matters, as each test guards the next access. A digest that is absent or not
      // current becomes an error that the assertion below prints, instead of a null dereference or
      // a stale value.
      if (!pending || !pending->digest || !pending->digest_current) return fail("no digest");
      return pending->digest->value();
    });
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(*digest, expected);
  }
}

TEST_F(DownloadFlow, StagingFileRemovedBetweenChunksIsNotRecreated) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));
  ASSERT_EQ(::unlink(staged("a.deb").c_str()), 0);

  auto answer = chunk("REVG");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, Json("No such file or directory (os error 2)"));
  EXPECT_FALSE(exists(staged("a.deb")));
  // The one event is from the first chunk; the failed one reports no progress.
  EXPECT_EQ(app.events().size(), 1u);
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("incomplete download"));

  // The count did not move: an empty piece into a fresh file answers it.
  write_file(staged("a.deb"), "");
  EXPECT_EQ(chunk("").value, Json(3));
}

TEST_F(DownloadFlow, WriteFailingPartWayKeepsTheCountAndTheBytesWritten) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  ASSERT_EQ(chunk("QUJD").value, Json(3));

  // The file-size limit is lowered for the three calls only, and the
  // refused write then fails with EFBIG instead of raising SIGXFSZ. It is
  // set here rather than in a forked child: the digest's thread may hold a
  // lock at the moment of a fork, which the child would then wait on forever.
  struct LoweredFileSizeLimit {
    rlimit before{};
    void (*handler)(int) = SIG_DFL;
    bool set = false;
    LoweredFileSizeLimit() {
      // A soft limit cannot be above the hard one, so with a hard limit under 5 nothing is changed
      // and set stays false, which the test asserts on.
      if (::getrlimit(RLIMIT_FSIZE, &before) != 0 || before.rlim_max < 5) return;
      // Ignored before the limit goes down: in the other order a write past the limit could meet
      // the default action of SIGXFSZ, which ends the process.
      handler = ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{5, before.rlim_max};
      set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      if (!set) ::signal(SIGXFSZ, handler);
    }
    // Undoes the steps in reverse, the limit before the handler, so the signal is still ignored
    // while the limit is low. When set is false the constructor has left nothing to undo.
    ~LoweredFileSizeLimit() {
      if (!set) return;
      ::setrlimit(RLIMIT_FSIZE, &before);
      ::signal(SIGXFSZ, handler);
    }
  };
  Json report;
  {
    // The limit covers every file the process writes, including test output sent to a file, so the
    // answers are only collected in this scope and are judged after it.
    const LoweredFileSizeLimit lowered;
    ASSERT_TRUE(lowered.set);
    // A braced list is evaluated from left to right, so the calls run in this order. The first
    // piece decodes to the 6 bytes "DEFGHI", but the file already holds 3 and may grow to 5, so
    // only "DE" fits.
    report = {chunk("REVGR0hJ").value, chunk("").value, call("orvane_update_install", "{}").value};
  }
  EXPECT_EQ(report[0], Json("File too large (os error 27)"));
  // The count stays at 3 although the file now holds 5 bytes: a piece that was only partly written
  // is not counted, and install refuses the download.
  EXPECT_EQ(report[1], Json(3));
  EXPECT_EQ(report[2], Json("incomplete download"));
  EXPECT_EQ(read_file(staged("a.deb")), "ABCDE");
}

TEST_F(DownloadFlow, MissingParentsOfTheStagingFolderAreCreatedPrivate) {
  const std::string nested = root() + "/a/b";
  ::setenv("XDG_CACHE_HOME", nested.c_str(), 1);
  // Even a mask that takes nothing away leaves others out of new folders.
  const mode_t mask = ::umask(0);
  auto begun = call("orvane_update_begin", R"({"filename":"a.deb"})");
  ::umask(mask);
  // The old mask is back before this line because a failed assertion leaves the test at once, and
  // a mask of 0 would then hold for the tests that follow.
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  const std::string program = nested + "/" + testing::kProgramFolder;
  EXPECT_EQ(begun.value, Json(program + "/update/a.deb"));
  EXPECT_TRUE(exists(program + "/update/a.deb"));
  // None of these four folders existed before begin, so each mode is the one it was created with.
  for (const std::string& folder : {root() + "/a", nested, program, program + "/update"}) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  }
}

TEST_F(DownloadFlow, PathIsAnsweredAsTextWhateverTheFolderBytes) {
  // The first two bytes after "caf" are valid UTF-8, but 0xFF never occurs in UTF-8, so this
  // folder name cannot be put into JSON text as it is.
  const std::string odd = root() + "/caf\xC3\xA9-\xFF";
  ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
  ::setenv("XDG_CACHE_HOME", odd.c_str(), 1);
  auto begun = call("orvane_update_begin", R"({"filename":"a.deb"})");
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  const std::string staged = std::string("/") + testing::kProgramFolder + "/update/a.deb";
  // The 0xFF comes back as EF BF BD, the UTF-8 form of the replacement character U+FFFD. The
  // answered text therefore no longer names the real folder, and the file has to be looked for
  // under the original bytes.
  EXPECT_EQ(begun.value, Json(root() + "/caf\xC3\xA9-\xEF\xBF\xBD" + staged));
  EXPECT_TRUE(exists(odd + staged));
  EXPECT_EQ(chunk("QQ==").value, Json(1));
}

}  // namespace
}  // namespace orvane::update
