// A staging folder that someone else could have prepared or can change is
// never written into.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/update/update_fixture.h"
#include "update/download.h"
#include "update/staging.h"

namespace orvane::update {
namespace {

using platform::Json;
using StagingSafety = testing::UpdateFixture;

TEST_F(StagingSafety, NewFolderIsPrivateToTheUser) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  // The folder was not there before, so these are the modes begin gave it: 077 covers every group
  // and other bit, and all of them have to be clear.
  EXPECT_EQ(mode_of(staging_dir()) & 077, 0u);
  EXPECT_EQ(mode_of(staging_dir()) & 0700, 0700u);
}

TEST_F(StagingSafety, ExistingPrivateFolderIsUsed) {
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0755), 0);
  // The umask may take bits away from mkdir's mode, so chmod sets exactly 0755. Others may read
  // and search such a folder but not write, which is enough for begin, and the mode is expected to
  // stay as it was rather than be tightened.
  ASSERT_EQ(::chmod(staging_dir().c_str(), 0755), 0);
  auto begun = call("orvane_update_begin", R"({"filename":"a.deb"})");
  EXPECT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(mode_of(staging_dir()), 0755u);
}

TEST_F(StagingSafety, SymbolicLinkInPlaceOfTheFolderIsRefused) {
  const std::string elsewhere = root() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  // The target is a private folder of the same user, so a check that followed the link would find
  // nothing wrong with it. The refusal has to come from looking at the link itself.
  ASSERT_EQ(::symlink(elsewhere.c_str(), staging_dir().c_str()), 0);

  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_FALSE(exists(elsewhere + "/a.deb"));
  // The refused begin opened no download, so even a well-formed piece ("A" in base64) has nowhere
  // to go.
  EXPECT_EQ(chunk("QQ==").value, Json("no download in progress"));

  // A dangling link is no better.
  ASSERT_EQ(::unlink(staging_dir().c_str()), 0);
  // To a check that follows links this path looks as if nothing were there. Begin must neither
  // take it for a missing folder nor create the target through it.
  ASSERT_EQ(::symlink((root() + "/nowhere").c_str(), staging_dir().c_str()), 0);
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_FALSE(exists(root() + "/nowhere"));
}

TEST_F(StagingSafety, FolderOthersMayWriteIsRefused) {
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  // Write permission for the group alone (0720) or for others alone (0702) is already too much.
  // The sticky bit in 01777 does not help here, unlike on a folder higher up, which the next test
  // accepts with that mode.
  for (mode_t mode : {0770, 0720, 0707, 0702, 0777, 01777}) {
    ASSERT_EQ(::chmod(staging_dir().c_str(), mode), 0);
    EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
              Json("unsafe staging folder"))
        << std::oct << mode;
    EXPECT_FALSE(exists(staged("a.deb"))) << std::oct << mode;
  }
}

// A private staging folder is no protection when a folder above it, up to
// the cache folder, lets another account move it aside and make its own.
TEST_F(StagingSafety, FolderAboveOthersCanChangeIsRefusedWithOneWarning) {
  // Static because the writer function is a plain C callback: a lambda that captured a local
  // counter would not convert to the pointer GLib takes.
  static int warnings = 0;
  g_log_set_writer_func(
      [](GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
        if (level & G_LOG_LEVEL_WARNING) ++warnings;
        // Passing the message on keeps it in the test's output; the writer only counts on the way.
        return g_log_writer_default(level, fields, count, nullptr);
      },
      nullptr, nullptr);
  const std::string cache = root() + "/cache";
  // Both folders lie above the staging folder. Each is opened to everyone in turn and set back to
  // 0755 at the end of its round, so that the second round is refused because of program_dir()
  // alone.
  for (const std::string& folder : {cache, program_dir()}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    warnings = 0;
    // Two refusals in a row for the same folder, but one warning: a page that keeps retrying must
    // not fill the log.
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
                Json("unsafe staging folder"))
          << folder;
    }
    EXPECT_EQ(warnings, 1) << folder;
    EXPECT_FALSE(exists(staging_dir())) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  }

  // Changed after begin: nothing more is written or started.
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb","total":3})").ok);
  // The loop has already drawn a warning about this folder, yet it counts as new after a begin
  // that succeeded. The piece and the install refused below then share a single warning.
  ASSERT_EQ(::chmod(cache.c_str(), 0777), 0);
  warnings = 0;
  EXPECT_EQ(chunk("QUJD").value, Json("unsafe staging folder"));
  EXPECT_EQ(call("orvane_update_install", "{}").value, Json("unsafe staging folder"));
  EXPECT_EQ(warnings, 1);

  // The sticky bit keeps others from moving what is ours.
  ASSERT_EQ(::chmod(cache.c_str(), 01777), 0);
  // The same piece as the refused one. The answer is 3 and not 6, so the refusal counted no bytes
  // and left the download open to go on.
  EXPECT_EQ(chunk("QUJD").value, Json(3));
}

TEST_F(StagingSafety, FileInPlaceOfTheFolderIsRefused) {
  // Something that is not a folder holds the path. It is neither removed to make room nor written
  // to, as the unchanged text below shows.
  write_file(staging_dir(), "not a folder");
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_EQ(read_file(staging_dir()), "not a folder");
}

TEST_F(StagingSafety, FolderOwnedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  // Any user id other than the caller's would do. Mode 0700 passes the permission check, and root
  // could write here regardless, so ownership is the one reason left to refuse.
  ASSERT_EQ(::chown(staging_dir().c_str(), 65534, 65534), 0);
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_FALSE(exists(staged("a.deb")));
}

TEST_F(StagingSafety, FolderSwappedForALinkAfterBeginIsNotWrittenThrough) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  const std::string moved = root() + "/moved";
  const std::string elsewhere = root() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  // With this file in place, opening a.deb through the link would succeed. A missing file
  // therefore cannot be what stops the piece; the check of the folder has to.
  write_file(elsewhere + "/a.deb", "");
  ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), staging_dir().c_str()), 0);

  EXPECT_EQ(chunk("QUJD").value, Json("unsafe staging folder"));
  EXPECT_EQ(read_file(elsewhere + "/a.deb"), "");
}

// Pieces go into the folder begin checked while the path still names it
// (moved away and back, it is still that folder); whatever stands there
// instead is judged as begin judged it, and only a folder that passes is
// written into.
TEST_F(StagingSafety, FolderChangedBetweenPiecesIsJudgedAgain) {
  // Where a case puts the folder that begin checked. Whether this path exists afterwards tells the
  // loop where to look for begin's file.
  const std::string moved = root() + "/moved";
  const struct {
    const char* what;
    std::function<void()> change;
    Json answer;
    std::string in_begins_file;  // what begin's file holds afterwards
    std::string in_new_file;     // what a file at the path holds, when it is another one
  } cases[] = {
      {"left alone", [] {}, Json(6), "ABCDEF", ""},
      {"moved away and back",
       [&] {
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         ASSERT_EQ(::rename(moved.c_str(), staging_dir().c_str()), 0);
       },
       Json(6), "ABCDEF", ""},
      {"moved away", [&] { ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0); },
       Json("No such file or directory (os error 2)"), "ABC", ""},
      {"made writable by others", [&] { ASSERT_EQ(::chmod(staging_dir().c_str(), 0777), 0); },
       Json("unsafe staging folder"), "ABC", ""},
      {"replaced by a private folder holding the file",
       [&] {
         // The new folder passes the check, so the second piece lands in its a.deb: that file ends
         // up with "DEF" alone while begin's keeps "ABC". The answer is still 6, because it counts
         // the bytes received in this download and not the size of the file.
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
         write_file(staged("a.deb"), "");
       },
       Json(6), "ABC", "DEF"},
      {"replaced by a folder others may write",
       [&] {
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
         // The umask would strip the write bits from a mkdir with 0777, so they are set
         // afterwards. Apart from the mode this is the previous case, which was accepted.
         ASSERT_EQ(::chmod(staging_dir().c_str(), 0777), 0);
         write_file(staged("a.deb"), "");
       },
       Json("unsafe staging folder"), "ABC", ""},
      {"replaced by a file",
       [&] {
         ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
         write_file(staging_dir(), "");
       },
       Json("unsafe staging folder"), "ABC", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh start: a "moved" folder left by the case before would make the next
    // rename fail on a folder that is not empty, and would mislead the check for moved_aside. The
    // staging path may hold a plain file by now, which remove_all takes away too.
    std::filesystem::remove_all(staging_dir());
    std::filesystem::remove_all(moved);
    ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
    ASSERT_EQ(chunk("QUJD").value, Json(3));
    c.change();
    // "REVG" is "DEF". After the 3 bytes of "ABC" an accepted piece answers 6, and a refused one
    // answers with its error.
    EXPECT_EQ(chunk("REVG").value, c.answer);
    const bool moved_aside = exists(moved);
    EXPECT_EQ(read_file(moved_aside ? moved + "/a.deb" : staged("a.deb")), c.in_begins_file);
    // A second file to look at exists only when the old folder went aside and another folder took
    // its place. When the path is empty or holds a plain file, in_new_file is not compared.
    if (moved_aside && std::filesystem::is_directory(staging_dir())) {
      EXPECT_EQ(read_file(staged("a.deb")), c.in_new_file);
    }
    ::chmod(staging_dir().c_str(), 0700);
  }
}

TEST_F(StagingSafety, LinkInPlaceOfTheStagingFileIsNeverFollowed) {
  const std::string victim = root() + "/victim";
  write_file(victim, "precious");
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  // The folder itself is private and passes, so the refusal has to come from opening the file. The
  // error is ELOOP, which Linux gives when an open that must not follow links meets one.
  ASSERT_EQ(::symlink(victim.c_str(), staged("a.deb").c_str()), 0);

  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("Too many levels of symbolic links (os error 40)"));
  EXPECT_EQ(read_file(victim), "precious");

  // The second half puts the link in place after begin has made the real file, so the open for a
  // later piece has to refuse links as well. Following it would add "ABC" to the victim.
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"b.deb"})").ok);
  ASSERT_EQ(::unlink(staged("b.deb").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), staged("b.deb").c_str()), 0);
  EXPECT_EQ(chunk("QUJD").value, Json("Too many levels of symbolic links (os error 40)"));
  EXPECT_EQ(read_file(victim), "precious");
}

TEST_F(StagingSafety, FolderOfAnotherUserInTheTemporaryFolderDoesNotBlockAnUpdate) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  // Where every account used to stage, taken by someone else.
  const std::string shared = root() + "/orvane-update";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  auto begun = call("orvane_update_begin", R"({"filename":"a.deb","total":3})");
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, Json(staged("a.deb")));
  EXPECT_EQ(chunk("QUJD").value, Json(3));
  EXPECT_EQ(read_file(staged("a.deb")), "ABC");
  // The test runs as root, which could have written into the other user's folder. That nothing is
  // there shows the folder was not used, rather than that access was denied.
  EXPECT_FALSE(exists(shared + "/a.deb"));
}

TEST(UserCacheFolder, FollowsTheBaseDirectoryRules) {
  const struct {
    const char* cache;  // XDG_CACHE_HOME; nullptr: unset
    const char* home;
    const char* staging;
  } cases[] = {
      {nullptr, "/home/ann", "/home/ann/.cache/some-program/update"},
      {"", "/home/ann", "/home/ann/.cache/some-program/update"},
      {"relative/cache", "/home/ann/", "/home/ann/.cache/some-program/update"},
      {"/var/cache/ann", "/home/ann", "/var/cache/ann/some-program/update"},
      {"/var/cache/ann/", "/home/ann", "/var/cache/ann/some-program/update"},
  };
  for (const auto& c : cases) {
    // Unset, empty and relative values all fall back to .cache under HOME. Both variables have to
    // be in place before staging_folder is called and stay until it returns, as it goes by the
    // values of the moment.
    const testing::ScopedEnv cache("XDG_CACHE_HOME",
                                   c.cache ? std::optional<std::string>(c.cache) : std::nullopt);
    const testing::ScopedEnv home("HOME", std::string(c.home));
    auto folder = staging_folder("some-program");
    ASSERT_TRUE(folder) << folder.error();
    // The whole path is compared, so a slash at the end of either variable must not show up
    // doubled in the result.
    EXPECT_EQ(*folder, c.staging) << (c.cache ? c.cache : "(unset)");
  }
}

// The program folder is one name inside the cache folder: anything else
// would stage installers, and clear out "stale" files, in some other folder
// ("<cache>/update" for an empty name, "<home>/update" for "..").
TEST(StagingFolder, TakesOnlyOnePlainFolderName) {
  // An absolute cache folder is used as it stands, so HOME has no part in these results.
  const testing::ScopedEnv cache("XDG_CACHE_HOME", std::string("/var/cache/ann"));
  const struct {
    // A std::string so that the last case can carry a zero byte: its 3 bytes are 'a', 0 and 'b'.
    // As a C string it would end after "a", a perfectly good name, and the case would test
    // nothing.
    std::string program_folder;
    const char* staging;  // nullptr: refused
  } cases[] = {
      {"some-program", "/var/cache/ann/some-program/update"},
      {"...", "/var/cache/ann/.../update"},
      {".hidden", "/var/cache/ann/.hidden/update"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"a/b", nullptr},
      {"../elsewhere", nullptr},
      {"/abs", nullptr},
      {"trailing/", nullptr},
      {std::string("a\0b", 3), nullptr},
  };
  for (const auto& c : cases) {
    auto folder = staging_folder(c.program_folder);
    if (c.staging) {
      ASSERT_TRUE(folder) << c.program_folder << ": " << folder.error();
      EXPECT_EQ(*folder, c.staging);
    } else {
      // The message is evaluated only when the check fails, that is when there is a folder, so
      // reading *folder here is valid.
      EXPECT_FALSE(folder) << "\"" << c.program_folder << "\" gave " << *folder;
    }
  }
}

// A slot given such a name stages nothing: the upload is refused before
// any folder is made.
TEST_F(StagingSafety, SlotWithAnUnusableProgramFolderStagesNothing) {
  // The constructor accepts any name; the refusal comes from begin_download.
  DownloadSlot slot("..");
  auto begun = begin_download(slot, "a.deb", 3);
  EXPECT_FALSE(begun) << *begun;
  // The cache folder is root() + "/cache", so ".." inside it would lead to this path.
  EXPECT_FALSE(exists(root() + "/update"));
}

// Left-overs of earlier runs: only regular files older than a day go.
TEST_F(StagingSafety, StaleStagedFilesAreRemovedAndEverythingElseStays) {
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  const std::string victim = root() + "/victim";
  write_file(victim, "precious");
  // Sets access and modification time to `by` before now. Without AT_SYMLINK_NOFOLLOW, ageing a
  // link would change its target and leave the link itself young. A failed ASSERT leaves only this
  // lambda, not the test.
  auto age = [](const std::string& path, std::chrono::seconds by) {
    const struct timespec when[2] = {{std::time(nullptr) - by.count(), 0},
                                     {std::time(nullptr) - by.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  using std::chrono::hours;
  write_file(staged("old.deb"), "x");
  // 25 hours here and 23 for the next file lie on either side of the one-day limit.
  age(staged("old.deb"), hours(25));
  write_file(staged("young.AppImage"), "x");
  age(staged("young.AppImage"), hours(23));
  write_file(staged("new.exe"), "x");
  ASSERT_EQ(::mkdir(staged("old-folder").c_str(), 0700), 0);
  age(staged("old-folder"), hours(48));
  ASSERT_EQ(::symlink(victim.c_str(), staged("old-link.deb").c_str()), 0);
  // Link and target are both made two days old, so whichever age were read, the link would count
  // as stale. Only its not being a regular file keeps it.
  age(victim, hours(48));
  age(staged("old-link.deb"), hours(48));

  // The result is the number of files removed: of the five entries, old.deb alone is both a
  // regular file and old enough.
  EXPECT_EQ(remove_stale_staged_files(staging_dir(), kStaleStagedFileAge), 1u);
  EXPECT_FALSE(exists(staged("old.deb")));
  for (const char* kept : {"young.AppImage", "new.exe", "old-folder", "old-link.deb"}) {
    EXPECT_TRUE(exists(staged(kept))) << kept;
  }
  EXPECT_EQ(read_file(victim), "precious");

  // A folder others may write to is not cleaned: its files are not ours to
  // judge.
  age(staged("new.exe"), hours(48));
  ASSERT_EQ(::chmod(staging_dir().c_str(), 0777), 0);
  EXPECT_EQ(remove_stale_staged_files(staging_dir(), kStaleStagedFileAge), 0u);
  EXPECT_TRUE(exists(staged("new.exe")));
  // Nor is a missing one made.
  EXPECT_EQ(remove_stale_staged_files(root() + "/nowhere", kStaleStagedFileAge), 0u);
  EXPECT_FALSE(exists(root() + "/nowhere"));
}

}  // namespace
}  // namespace orvane::update
