/*
 * Checks the way of a download from the name a page suggests to a finished file, along with how
 * many run at once and how sizes are shown. A suggestion is first cleaned by `safe_file_name`,
 * then `create_partial_file` makes a hidden file for it, and `publish_partial_file` gives that
 * file its visible name, going through `numbered_name` when the plain one is taken. The `Folder`
 * tests do this with real files in a fresh directory under /tmp. Name, slot and size tests touch
 * no files, but the last one changes the locale of the whole process and sets it back.
 */
#include "platform/downloads/downloads.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* suggested;
  const char* expected;
};

// Both `/` and `\` separate directories, and only what follows the last one is kept:
// `../../.bashrc` gives `.bashrc`, then loses its leading dot. Invisible characters must go before
// dots are trimmed, or U+202E in front of `.hidden` would shield the dot. When nothing remains,
// the name is `download`.
TEST(SafeFileName, KeepsOnlyAPlainVisibleName) {
  // The literal with `\x7f` is split because a hex escape takes every hex digit that follows, and
  // would swallow the `d` of the next part.
  const NameCase cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.desktop", "evil.desktop"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {"dir/", "download"},
      {"...hidden", "hidden"},
      {"a\nb\tc\x7f"
       "d.txt",
       "abcd.txt"},
      {" spaced name .txt ", "spaced name .txt"},
      {"trailing.", "trailing"},
      {"r\xc3\xa9sum\xc3\xa9.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"},
      // Invisible format characters that reorder or hide what is shown.
      {"evil\u202Efdp.desktop", "evilfdp.desktop"},
      {"a\u2066b\u2067c\u2068d\u2069.sh", "abcd.sh"},
      {"\u200Bx\u200Cy\u200Dz\u200E\u200F.txt", "xyz.txt"},
      {"\uFEFFbom.txt", "bom.txt"},
      {"soft\u00ADhyphen\u2060.txt", "softhyphen.txt"},
      {"c1\u0085\u009Bctl.txt", "c1ctl.txt"},
      {"\u202E\u202E", "download"},
      {"\u202E.hidden", "hidden"},
      // Visible non-ASCII text stays.
      {"\u0645\u0644\u0641.pdf", "\u0645\u0644\u0641.pdf"},
      {"\u6587\u4EF6 \U0001F600.txt", "\u6587\u4EF6 \U0001F600.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

// `times` counts pieces and not bytes, so 98 copies of a two-byte character make 196 bytes.
std::string repeated(std::string_view piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The limit is 200 bytes, extension included. With `.pdf` 196 bytes are left for the stem, and
// with `.tar.gz` 193. Whole characters must fit: 48 four-byte ones and `.json` make 197 bytes, as
// a 49th would make 201. Blanks and dots left at the cut are trimmed, which is why one stem ends
// at 190. A tail of 300 letters is no extension and is cut like a stem.
TEST(SafeFileName, CutsLongNamesInTheStemOnACharacterBoundary) {
  const struct {
    const char* what;
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"ascii stem", repeated("L", 1000) + ".pdf", repeated("L", 196) + ".pdf"},
      {"double extension", repeated("b", 400) + ".tar.gz", repeated("b", 193) + ".tar.gz"},
      {"two-byte stem", repeated("\xc3\xa9", 150) + ".txt", repeated("\xc3\xa9", 98) + ".txt"},
      {"three-byte stem, cut inside one", "x" + repeated("\xe6\x96\x87", 100) + ".csv",
       "x" + repeated("\xe6\x96\x87", 65) + ".csv"},
      {"four-byte stem", repeated("\xf0\x9f\x98\x80", 60) + ".json",
       repeated("\xf0\x9f\x98\x80", 48) + ".json"},
      {"blanks and dots where the stem is cut", repeated("a", 190) + " . . . . . .   .pdf",
       repeated("a", 190) + ".pdf"},
      {"no extension", repeated("N", 300), repeated("N", 200)},
      {"a tail too long to be an extension", "x." + repeated("e", 300), "x." + repeated("e", 198)},
      {"short names untouched", "report.pdf", "report.pdf"},
      {"exactly at the limit", repeated("k", 196) + ".bin", repeated("k", 196) + ".bin"},
  };
  for (const auto& c : cases) {
    std::string safe = safe_file_name(c.suggested);
    EXPECT_EQ(safe, c.expected) << c.what;
    EXPECT_LE(safe.size(), 200u) << c.what;
    // The numbered form of a cut name keeps the extension last too.
    std::string numbered = numbered_name(safe, 1);
    // The number " (1)" adds 4 bytes, so a name at the limit grows to 204, still within
    // `NAME_MAX`.
    EXPECT_LE(numbered.size(), size_t{NAME_MAX}) << c.what;
    if (c.expected.ends_with(".pdf")) {
      EXPECT_TRUE(numbered.ends_with(" (1).pdf")) << numbered;
    }
  }
}

// Number 0 means the plain name, so a search for a free name can start counting there. `.tar.gz`
// moves as one extension, but in `v1.2.zip` only `.zip` does, and a name without an extension gets
// its number at the end.
TEST(NumberedName, GoesBeforeTheExtension) {
  const struct {
    const char* name;
    int n;
    const char* expected;
  } cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 12, "report (12).pdf"},
      {"README", 2, "README (2)"},
      {"backup.tar.gz", 1, "backup (1).tar.gz"},
      {"v1.2.zip", 1, "v1.2 (1).zip"},
      {"x.tar", 3, "x (3).tar"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.expected) << c.name;
}

TEST(DownloadSlots, RunsAFewAtOnceAndStartsTheWaitingInTurn) {
  using Admission = DownloadSlots::Admission;
  using Ids = std::vector<uint64_t>;
  // Two may run at once, and two of the page's own may wait. The flag given to `admit` is true for
  // the user's downloads.
  DownloadSlots slots(2, 2);
  EXPECT_EQ(slots.admit(1, false), Admission::Start);
  EXPECT_EQ(slots.admit(2, true), Admission::Start);
  EXPECT_EQ(slots.admit(3, false), Admission::Wait);
  EXPECT_EQ(slots.admit(4, false), Admission::Wait);
  // The page's own are bounded; the user's are never turned away.
  EXPECT_EQ(slots.admit(5, false), Admission::Refuse);
  EXPECT_EQ(slots.admit(6, true), Admission::Wait);
  EXPECT_EQ(slots.admit(7, true), Admission::Wait);
  EXPECT_EQ(slots.running(), 2u);
  // Waiting are 3, 4, 6 and 7, while 5 was refused and left no trace.
  EXPECT_EQ(slots.waiting(), 4u);

  // `release` returns the ids that may start now, and the slot is already theirs: 3 runs from here
  // on, without another `admit`.
  EXPECT_EQ(slots.release(1), Ids{3});
  // One that waited and was cancelled frees its place in the queue.
  EXPECT_EQ(slots.release(4), Ids{});
  // With 4 gone no page download waits, so 8 and 9 fill both places and 10 is refused. The user's
  // 6 and 7 are still queued but do not count against the page's limit.
  EXPECT_EQ(slots.admit(8, false), Admission::Wait);
  EXPECT_EQ(slots.admit(9, false), Admission::Wait);
  EXPECT_EQ(slots.admit(10, false), Admission::Refuse);
  // Never known, or already over: nothing changes.
  EXPECT_EQ(slots.release(5), Ids{});
  EXPECT_EQ(slots.release(1), Ids{});
  // Those waiting start in the order they came, whoever asked: 6, 7, 8, then 9.
  EXPECT_EQ(slots.release(2), Ids{6});
  EXPECT_EQ(slots.release(3), Ids{7});
  EXPECT_EQ(slots.release(6), Ids{8});
  EXPECT_EQ(slots.release(7), Ids{9});
  EXPECT_EQ(slots.waiting(), 0u);
  // Nobody waits any more, so the slot stays free and only 9 is running, which is why 11 can start
  // at once.
  EXPECT_EQ(slots.release(8), Ids{});
  // Room again: a newcomer starts at once rather than queueing.
  EXPECT_EQ(slots.admit(11, false), Admission::Start);
  EXPECT_EQ(slots.admit(12, false), Admission::Wait);
  EXPECT_EQ(slots.running(), 2u);
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a pointer to a literal, because `mkdtemp` overwrites the X's in
    // place with the name it chose.
    char pattern[] = "/tmp/orvane-dl-test-XXXXXX";
    m_root = mkdtemp(pattern);
  }
  // Removes the directory with everything in it, so tests need not clean up what they create.
  void TearDown() override { fs::remove_all(m_root); }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(m_root)) found.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted to be comparable. Hidden files are
    // listed too, which lets tests notice a leftover partial file.
    std::sort(found.begin(), found.end());
    return found;
  }
  // A partial file with `content`, as a finished download leaves it.
  std::string partial(const std::string& name, const std::string& content) {
    auto path = create_partial_file(m_root, name);
    EXPECT_TRUE(path) << path.error();
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is handed on for publishing.
    std::ofstream(*path) << content;
    return *path;
  }
  std::string m_root;
};

// The same suggestion twice must give two files, so downloads with equal names can run side by
// side. Both exist on disk as soon as the calls return, and a missing folder is an error rather
// than something to create.
TEST_F(Folder, PartialFilesAreHiddenNewAndDistinct) {
  auto first = create_partial_file(m_root, "data.csv");
  auto second = create_partial_file(m_root, "data.csv");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const auto& name : names()) {
    EXPECT_EQ(name.front(), '.') << name;
    EXPECT_TRUE(name.ends_with(".part")) << name;
  }
  EXPECT_EQ(names().size(), 2u);
  EXPECT_FALSE(create_partial_file(m_root + "/missing", "x"));
}

TEST_F(Folder, PublishingNeverReplacesAnExistingFile) {
  std::ofstream(m_root + "/data.csv") << "original";
  std::ofstream(m_root + "/data (1).csv") << "one";
  std::string first = partial("data.csv", "second");
  std::string third = partial("data.csv", "third");

  // The plain name and number 1 are taken, so this one becomes number 2 and the next number 3.
  auto published = publish_partial_file(first, m_root, "data.csv");
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(*published, m_root + "/data (2).csv");
  published = publish_partial_file(third, m_root, "data.csv");
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(*published, m_root + "/data (3).csv");

  EXPECT_EQ(read(m_root + "/data.csv"), "original");
  EXPECT_EQ(read(m_root + "/data (1).csv"), "one");
  EXPECT_EQ(read(m_root + "/data (2).csv"), "second");
  EXPECT_EQ(read(m_root + "/data (3).csv"), "third");
  // No `.part` name remains, so publishing moves the partial file and leaves no copy. The plain
  // name sorts last because a space comes before a dot.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"data (1).csv", "data (2).csv", "data (3).csv", "data.csv"}));
}

TEST_F(Folder, LongestMultibyteNamesFitTheFileSystemInEveryForm) {
  // 255 bytes of three-byte characters: as long as a suggested name can be.
  std::string suggested;
  while (suggested.size() < 252) suggested += "\xe6\x96\x87";
  // 84 characters of three bytes make 252, and these three bring the total to 255, the usual limit
  // for a file name on Linux.
  suggested += ".pd";
  ASSERT_EQ(suggested.size(), 255u);
  std::string name = safe_file_name(suggested);
  ASSERT_FALSE(name.empty());
  auto part = create_partial_file(m_root, name);
  ASSERT_TRUE(part) << part.error();
  EXPECT_LE(fs::path(*part).filename().string().size(), size_t{NAME_MAX});
  // Names already taken push the final name to a long numbered form.
  for (int n = 0; n < 12; ++n) std::ofstream(m_root + "/" + numbered_name(name, n)) << "";
  // The loop above took the plain name and numbers 1 to 11, so the first free number is 12.
  auto published = publish_partial_file(*part, m_root, name);
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(*published, m_root + "/" + numbered_name(name, 12));
  EXPECT_LE(fs::path(*published).filename().string().size(), size_t{NAME_MAX});
  EXPECT_LE(numbered_name(name, 9999).size(), size_t{NAME_MAX});
}

// The error must carry the system's own reason, and the failed attempt must not leave an empty
// file under the final name.
TEST_F(Folder, PublishingAMissingPartialFails) {
  auto published = publish_partial_file(m_root + "/.gone.part", m_root, "gone.txt");
  ASSERT_FALSE(published);
  EXPECT_NE(published.error().find("os error"), std::string::npos) << published.error();
  EXPECT_TRUE(names().empty());
}

// Unset, empty, a plain file and a path whose parent is missing all fall back to `home`. An
// existing directory is used as it is, and a missing one is created, but only its last level.
// `home` itself is never created here, so it is returned without being checked.
TEST_F(Folder, DownloadFolderFallsBackToHome) {
  std::string home = m_root + "/home";
  std::ofstream(m_root + "/a-file") << "";
  EXPECT_EQ(download_folder(nullptr, home), home);
  EXPECT_EQ(download_folder("", home), home);
  EXPECT_EQ(download_folder(m_root.c_str(), home), m_root);
  EXPECT_EQ(download_folder((m_root + "/a-file").c_str(), home), home);
  EXPECT_EQ(download_folder((m_root + "/new").c_str(), home), m_root + "/new");
  EXPECT_TRUE(fs::is_directory(m_root + "/new"));
  EXPECT_EQ(download_folder((m_root + "/no/such/parent").c_str(), home), home);
}

// The unit is chosen after rounding: 999949 shows as 999.9 kB, but 999950 would round to 1000.0 kB
// and so becomes 1.0 MB. TB is the last unit, so larger sizes only grow in number. A no-break
// space keeps number and unit on one line.
TEST(FormatSize, CountsBytesThenSteps1000AtATimeWithOneDecimal) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0\u00a0bytes"},
      {1, "1\u00a0byte"},
      {999, "999\u00a0bytes"},
      {1000, "1.0\u00a0kB"},
      {20000, "20.0\u00a0kB"},
      {999949, "999.9\u00a0kB"},
      {999950, "1.0\u00a0MB"},
      {1500000, "1.5\u00a0MB"},
      {3000000000, "3.0\u00a0GB"},
      {7000000000000, "7.0\u00a0TB"},
      {9000000000000000, "9000.0\u00a0TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

TEST(FormatSize, WritesTheLocalesDigitsAndDecimalSeparator) {
  // Made by the test set-up (LOCPATH): a fresh machine has only C.
  ASSERT_TRUE(setlocale(LC_ALL, "fa_IR.UTF-8"))
      << "no fa_IR.UTF-8 locale; LOCPATH=" << (getenv("LOCPATH") ? getenv("LOCPATH") : "");
  // No catalog is bound here, so the words stay English.
  EXPECT_EQ(format_size(20000), "\u06f2\u06f0\u066b\u06f0\u00a0kB");
  EXPECT_EQ(format_size(5), "\u06f5\u00a0bytes");
  // The locale belongs to the whole process, so without this later tests would get Persian digits.
  // The assertion above can leave early only when the locale was not changed.
  setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace orvane::platform
