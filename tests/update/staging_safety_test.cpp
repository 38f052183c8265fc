// The staging folder lives in a folder every user can write to, so one that
// someone else could have prepared is never written into.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/update/update_fixture.h"
#include "update/staging.h"

namespace orvane::update {
namespace {

using platform::Json;
using StagingSafety = testing::UpdateFixture;

TEST_F(StagingSafety, NewFolderIsPrivateToTheUser) {
  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"a.deb"})").ok);
  EXPECT_EQ(mode_of(staging_dir()) & 077, 0u);
  EXPECT_EQ(mode_of(staging_dir()) & 0700, 0700u);
}

TEST_F(StagingSafety, ExistingPrivateFolderIsUsed) {
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(staging_dir().c_str(), 0755), 0);
  auto begun = call("orvane_update_begin", R"({"filename":"a.deb"})");
  EXPECT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(mode_of(staging_dir()), 0755u);
}

TEST_F(StagingSafety, SymbolicLinkInPlaceOfTheFolderIsRefused) {
  const std::string elsewhere = root() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), staging_dir().c_str()), 0);

  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_FALSE(exists(elsewhere + "/a.deb"));
  EXPECT_EQ(chunk("QQ==").value, Json("no download in progress"));

  // A dangling link is no better.
  ASSERT_EQ(::unlink(staging_dir().c_str()), 0);
  ASSERT_EQ(::symlink((root() + "/nowhere").c_str(), staging_dir().c_str()), 0);
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_FALSE(exists(root() + "/nowhere"));
}

TEST_F(StagingSafety, FolderOthersMayWriteIsRefused) {
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  for (mode_t mode : {0770, 0720, 0707, 0702, 0777, 01777}) {
    ASSERT_EQ(::chmod(staging_dir().c_str(), mode), 0);
    EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
              Json("unsafe staging folder"))
        << std::oct << mode;
    EXPECT_FALSE(exists(staged("a.deb"))) << std::oct << mode;
  }
}

TEST_F(StagingSafety, FileInPlaceOfTheFolderIsRefused) {
  write_file(staging_dir(), "not a folder");
  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("unsafe staging folder"));
  EXPECT_EQ(read_file(staging_dir()), "not a folder");
}

TEST_F(StagingSafety, FolderOwnedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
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
  write_file(elsewhere + "/a.deb", "");
  ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), staging_dir().c_str()), 0);

  EXPECT_EQ(chunk("QUJD").value, Json("unsafe staging folder"));
  EXPECT_EQ(read_file(elsewhere + "/a.deb"), "");
}

TEST_F(StagingSafety, LinkInPlaceOfTheStagingFileIsNeverFollowed) {
  const std::string victim = root() + "/victim";
  write_file(victim, "precious");
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  ASSERT_EQ(::symlink(victim.c_str(), staged("a.deb").c_str()), 0);

  EXPECT_EQ(call("orvane_update_begin", R"({"filename":"a.deb"})").value,
            Json("Too many levels of symbolic links (os error 40)"));
  EXPECT_EQ(read_file(victim), "precious");

  ASSERT_TRUE(call("orvane_update_begin", R"({"filename":"b.deb"})").ok);
  ASSERT_EQ(::unlink(staged("b.deb").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), staged("b.deb").c_str()), 0);
  EXPECT_EQ(chunk("QUJD").value, Json("Too many levels of symbolic links (os error 40)"));
  EXPECT_EQ(read_file(victim), "precious");
}

TEST(TemporaryFolder, EmptyTmpdirMeansTmp) {
  const struct {
    const char* tmpdir;  // nullptr: unset
    const char* staging;
  } cases[] = {
      {nullptr, "/tmp/orvane-update"},
      {"", "/tmp/orvane-update"},
      {"/var/tmp", "/var/tmp/orvane-update"},
      {"/var/tmp/", "/var/tmp/orvane-update"},
  };
  for (const auto& c : cases) {
    const testing::ScopedEnv tmpdir("TMPDIR",
                                    c.tmpdir ? std::optional<std::string>(c.tmpdir) : std::nullopt);
    EXPECT_EQ(staging_folder(), c.staging) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

}  // namespace
}  // namespace orvane::update
