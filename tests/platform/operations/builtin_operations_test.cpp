// The groups read from the operations table, and the check that ties the
// table to the bodies a windowing layer supplies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/operations/builtin_operations.h"
#include "platform/permissions/builtin_permissions.h"

namespace orvane::platform {
namespace {

// An owning copy of a BuiltinGroup that can be written as a literal and compared whole. The
// defaulted comparison goes through the vectors in order, so operations in a changed order fail
// just like a missing one.
struct Group {
  std::string name;
  std::vector<std::string> defaults;
  std::vector<std::string> others;
  bool operator==(const Group&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails, which
// then reads `app default [ name version identifier ] other [ ]` instead of a dump of bytes.
void PrintTo(const Group& group, std::ostream* out) {
  auto list = [&](const std::vector<std::string>& items) {
    *out << "[";
    for (const auto& item : items) *out << " " << item;
    *out << " ]";
  };
  *out << group.name << " default ";
  list(group.defaults);
  *out << " other ";
  list(group.others);
}

// The groups, their order and their operations are what pages and the
// panel's capability were granted before the table existed.
TEST(BuiltinGroups, StayTheNineGroupsPagesAreGranted) {
  // Operations stand without their group prefix. A group with no operations still has its row, so
  // dropping `menu` or `tray` fails the test.
  const std::vector<Group> expected = {
      {"app", {"name", "version", "identifier"}, {}},
      {"event", {"listen", "unlisten", "emit"}, {}},
      {"image", {}, {}},
      {"menu", {}, {}},
      {"path",
       {"join", "basename", "dirname", "extname", "normalize", "is_absolute", "temp_dir",
        "home_dir"},
       {}},
      {"resources", {}, {}},
      {"tray", {}, {}},
      {"webview", {"label", "url"}, {"create"}},
      {"window",
       {"label", "title", "inner_size", "is_maximized", "is_visible"},
       {"create", "set_title", "maximize", "close"}},
  };
  std::vector<Group> derived;
  for (const BuiltinGroup& group : builtin_groups()) {
    Group g{std::string(group.name), {}, {}};
    for (std::string_view op : group.default_operations) g.defaults.emplace_back(op);
    for (std::string_view op : group.other_operations) g.others.emplace_back(op);
    derived.push_back(std::move(g));
  }
  EXPECT_EQ(derived, expected);
}

// Gives a row a body of its own; the cases below depend on its being there, not on what it
// returns.
Result<Json> answer(const Args&, const Payload&) { return Json(); }

TEST(BuiltinLookup, FindsEveryRowByItsExactNameAndNothingElse) {
  for (const BuiltinOperation& row : builtin_operations()) {
    SCOPED_TRACE(std::string(row.name));
    // Compares addresses: the lookup has to return the table's own row, not an equal copy. The
    // name is passed as a new string, so the match has to come from its characters.
    EXPECT_EQ(find_builtin_operation(std::string(row.name)), &row);
    EXPECT_EQ(find_builtin_operation(std::string(row.name) + " "), nullptr);
    // Holds only while no name in the table equals another one less its last character.
    EXPECT_EQ(find_builtin_operation(row.name.substr(0, row.name.size() - 1)), nullptr);
  }
  using namespace std::string_view_literals;
  // The `sv` literals keep their full length, so the last name has 12 characters, its null
  // included. As a plain C string it would read as `app:version` and be found.
  for (std::string_view name :
       {""sv, ":"sv, "app:"sv, "APP:VERSION"sv, "tts_available"sv, "app:version\0"sv})
    EXPECT_EQ(find_builtin_operation(name), nullptr) << name;
}

TEST(BuiltinBodies, TheCheckNamesEveryMisfit) {
  const struct {
    const char* name;
    // A row written without a fourth value has no body of its own, so one must be supplied. Each
    // row has to end up with exactly one body, whichever side it comes from.
    std::vector<BuiltinOperation> rows;
    std::vector<std::string_view> supplied;
    // The whole text is compared, so the order of the misfits counts too: in the last case the
    // supplied `c:z`, which has no row, is named before the rows `a:x` and `b:y`.
    const char* error;  // null: the rows and bodies fit
  } cases[] = {
      {"own and supplied bodies",
       {{"a:x", {}, Grant::Default, answer}, {"a:y", {}, Grant::Explicit}},
       {"a:y"},
       nullptr},
      {"nothing at all", {}, {}, nullptr},
      {"a row without a body",
       {{"a:x", {}, Grant::Default}},
       {},
       "built-in operations: no body for \"a:x\""},
      {"a body without a row",
       {{"a:x", {}, Grant::Default, answer}},
       {"a:z"},
       "built-in operations: body for undeclared \"a:z\""},
      {"two bodies",
       {{"a:x", {}, Grant::Default, answer}},
       {"a:x"},
       "built-in operations: 2 bodies for \"a:x\""},
      {"a body supplied twice",
       {{"a:x", {}, Grant::Default}},
       {"a:x", "a:x"},
       "built-in operations: 2 bodies for \"a:x\""},
      {"a row declared twice",
       {{"a:x", {}, Grant::Default, answer}, {"a:x", {}, Grant::Default}},
       {},
       "built-in operations: \"a:x\" declared twice"},
      {"malformed names",
       {{"ax", {}, Grant::Default, answer},
        {":x", {}, Grant::Default, answer},
        {"a:", {}, Grant::Default, answer},
        {"a:b:c", {}, Grant::Default, answer}},
       {},
       "built-in operations: malformed name \"ax\"; malformed name \":x\"; malformed name "
       "\"a:\"; malformed name \"a:b:c\""},
      {"every misfit at once",
       {{"a:x", {}, Grant::Default}, {"b:y", {}, Grant::Default, answer}},
       {"b:y", "c:z"},
       "built-in operations: body for undeclared \"c:z\"; no body for \"a:x\"; 2 bodies for "
       "\"b:y\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = check_builtin_bodies(c.rows, c.supplied);
    if (!c.error) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), c.error);
    }
  }
}

// The display-free layer's own bodies are exactly the path operations; the
// rest are the windowing layer's (checked against it in the e2e tests).
TEST(BuiltinBodies, TheCoreRunsExactlyThePathOperations) {
  for (const BuiltinOperation& row : builtin_operations()) {
    SCOPED_TRACE(std::string(row.name));
    // An equality, so it fails both ways: for a path row that has lost its body and for a row of
    // another group that has gained one.
    EXPECT_EQ(bool(row.body), builtin_group_of(row.name) == "path");
  }
}

}  // namespace
}  // namespace orvane::platform
