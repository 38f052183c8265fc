// The path operations as a page reaches them: the lexical answers, and the
// "path:*" rows of the operations table, arguments decoded as for a page.
#include "platform/operations/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/operations/builtin_operations.h"

namespace orvane::platform {
namespace {

struct LexicalCase {
  const char* path;
  const char* basename;
  const char* dirname;
  const char* extname;
  const char* normalized;
  bool absolute;
};

TEST(Paths, LexicalAnswers) {
  const LexicalCase cases[] = {
      // path, basename, dirname, extname, normalized, absolute
      {"", "", "", "", "", false},
      {"/", "", "/", "", "/", true},
      {"///a", "a", "/", "", "/a", true},
      {"a", "a", "", "", "a", false},
      {"a/b", "b", "a", "", "a/b", false},
      // A trailing "/" leaves an empty last component.
      {"a/b/", "", "a/b", "", "a/b/", false},
      {"b//c/", "", "b//c", "", "b/c/", false},
      {".", ".", "", "", ".", false},
      {"./", "", ".", "", ".", false},
      {"./a", "a", ".", "", "a", false},
      {"a/./b", "b", "a/.", "", "a/b", false},
      {"..", "..", "", "", "..", false},
      {"../", "", "..", "", "..", false},
      {"a/..", "..", "a", "", ".", false},
      {"a/b/../../..", "..", "a/b/../..", "", "..", false},
      {"/..", "..", "/", "", "/", true},
      {"/../a", "a", "/..", "", "/a", true},
      {"/a/b/../", "", "/a/b/..", "", "/a/", true},
      // Dotfiles have no extension; only the last dot counts.
      {".bashrc", ".bashrc", "", "", ".bashrc", false},
      {"a/.bashrc", ".bashrc", "a", "", "a/.bashrc", false},
      {".a.b", ".a.b", "", ".b", ".a.b", false},
      {"a.tar.gz", "a.tar.gz", "", ".gz", "a.tar.gz", false},
      {"a.", "a.", "", ".", "a.", false},
      {"...", "...", "", ".", "...", false},
      {"dir.d/file", "file", "dir.d", "", "dir.d/file", false},
      {"ü/é.txt", "é.txt", "ü", ".txt", "ü/é.txt", false},
      {"/名前/./ファイル.テキスト", "ファイル.テキスト", "/名前/.", ".テキスト",
       "/名前/ファイル.テキスト", true},
  };
  for (const LexicalCase& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    EXPECT_EQ(paths::basename(c.path), c.basename);
    EXPECT_EQ(paths::dirname(c.path), c.dirname);
    EXPECT_EQ(paths::extname(c.path), c.extname);
    EXPECT_EQ(paths::normalize(c.path), c.normalized);
    EXPECT_EQ(paths::is_absolute(c.path), c.absolute);
  }
}

TEST(Paths, Join) {
  const struct {
    std::vector<std::string_view> parts;
    const char* joined;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", "a"}, "a"},
      {{"a", "b"}, "a/b"},
      {{"a/", "b"}, "a/b"},
      {{"a//", "b"}, "a//b"},
      {{"a", "b/"}, "a/b/"},
      // An empty part after a non-empty one adds the separator alone.
      {{"a", ""}, "a/"},
      {{"/a", "", "b"}, "/a/b"},
      {{"/", "a"}, "/a"},
      // Nothing is resolved, and an absolute part starts over.
      {{"a", "..", "b"}, "a/../b"},
      {{"a", "/b", "c"}, "/b/c"},
      {{"ü", "名前.txt"}, "ü/名前.txt"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (std::string_view part : c.parts) trace += "[" + std::string(part) + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(paths::join(c.parts), c.joined);
  }
}

// Runs the row `name` as the platform does: decode against its parameters,
// then its own body.
Result<Json> run(const char* name, const char* payload) {
  const BuiltinOperation* row = find_builtin_operation(name);
  if (!row) return fail(std::string("no row ") + name);
  if (!row->body) return fail(std::string("no body in the row ") + name);
  Payload decoded = Json::parse(payload);
  const Args args = ORVANE_TRY(decode_args(row->name, row->params, decoded));
  return row->body(args, decoded);
}

TEST(PathOperations, AnswerThePageAsThePathFunctions) {
  const struct {
    const char* name;
    const char* payload;  // JSON text
    bool ok;
    const char* answer;  // JSON text of the result, or the error
  } cases[] = {
      {"path:join", R"({"paths": ["a", "b/", "c"]})", true, R"("a/b/c")"},
      {"path:join", R"({"paths": []})", true, R"("")"},
      {"path:join", R"({"paths": ["a", 1]})", false, "paths must be an array of strings"},
      {"path:join", R"({"paths": "a/b"})", false, "paths must be an array of strings"},
      {"path:join", R"({})", false, "paths must be an array of strings"},
      {"path:join", R"([["a"]])", false, "paths must be an array of strings"},
      {"path:basename", R"({"path": "/x/y.tar.gz"})", true, R"("y.tar.gz")"},
      {"path:dirname", R"({"path": "/x/y.tar.gz"})", true, R"("/x")"},
      {"path:extname", R"({"path": "/x/y.tar.gz"})", true, R"(".gz")"},
      {"path:normalize", R"({"path": "/x/./z/../y"})", true, R"("/x/y")"},
      {"path:is_absolute", R"({"path": "/x"})", true, "true"},
      {"path:is_absolute", R"({"path": "x"})", true, "false"},
      // Arguments are decoded as for any command.
      {"path:basename", R"({})", false,
       "invalid args `path` for command `path:basename`: command path:basename missing required "
       "key path"},
      {"path:normalize", R"({"path": 7})", false,
       "invalid args `path` for command `path:normalize`: invalid type: integer `7`, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.payload);
    auto answer = run(c.name, c.payload);
    ASSERT_EQ(answer.ok(), c.ok) << (answer ? answer->dump() : answer.error());
    if (c.ok)
      EXPECT_EQ(*answer, Json::parse(c.answer));
    else
      EXPECT_EQ(answer.error(), c.answer);
  }
}

// GLib reads the folders once per process, so this is the only test here
// that asks for them, and it sets them first.
TEST(PathOperations, FoldersComeFromTheEnvironment) {
  ASSERT_EQ(setenv("TMPDIR", "/var/tmp/zoë's temp", 1), 0);
  ASSERT_EQ(setenv("HOME", "/home/zoë", 1), 0);
  auto temp = run("path:temp_dir", "{}");
  auto home = run("path:home_dir", "{}");
  ASSERT_TRUE(temp) << temp.error();
  ASSERT_TRUE(home) << home.error();
  EXPECT_EQ(*temp, "/var/tmp/zoë's temp");
  EXPECT_EQ(*home, "/home/zoë");
}

}  // namespace
}  // namespace orvane::platform
