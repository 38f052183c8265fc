// Argument decoding through the real table: every JSON type against each
// argument kind, with the exact texts the page receives.
#include <gtest/gtest.h>

#include <limits>

#include "platform/channel/dispatch.h"
#include "tests/platform/channel/fake_app.h"

namespace orvane::platform {
namespace {

using testing::FakeApp;
using testing::invoke;
using testing::invoke_json;

// Echoes the decoded arguments, so a case can state what the body received.
Json echo(const Args& args, std::initializer_list<std::string_view> keys) {
  Json out = Json::object();
  for (std::string_view key : keys) {
    // The chain below asks which alternative the decoded value holds, so the echo shows the type
    // the decoder chose as well as the value.
    const ArgValue& value = args.raw(key);
    if (auto* s = std::get_if<std::string>(&value)) {
      out[std::string(key)] = *s;
    } else if (auto* f = std::get_if<float>(&value)) {
      // Widening a float to double is exact, so the rounding done while decoding stays visible:
      // 0.1 comes back as 0.10000000149011612.
      out[std::string(key)] = static_cast<double>(*f);
    } else if (auto* u = std::get_if<std::uint64_t>(&value)) {
      out[std::string(key)] = *u;
    } else {
      // An optional argument that is absent and has no fallback ends up here, which is why `o` is
      // null in the expected echoes and can be told apart from an empty string.
      out[std::string(key)] = nullptr;
    }
  }
  return out;
}

// Builds the two rows the cases run against. The first has a required argument, so a payload
// without keys fails there; the second has optional arguments alone, so the same payload gets
// through to the fallbacks.
CommandTable probe_table() {
  CommandTable table;
  // The order s, o, f, u matters: the first bad argument in this order is the one reported. With
  // u, f and o all wrong and s given, the answer names `o`, although the payload lists `u` first.
  // Reordering the parameters would change the expected texts.
  table.add({"probe",
             {{"s", ArgType::String, Presence::Required},
              {"o", ArgType::String, Presence::Optional},
              {"f", ArgType::F32, Presence::Optional, 1.0f},
              {"u", ArgType::U64, Presence::Optional, std::uint64_t{0}}},
             [](const Args& args, AppHandle&) -> CommandResult {
               return echo(args, {"s", "o", "f", "u"});
             }});
  // The fallbacks \"dflt\" and 9 are neither empty nor zero, so an echo that shows them proves
  // that the declared fallback was used and not a default-made value.
  table.add({"optional_only",
             {{"o", ArgType::String, Presence::Optional, std::string("dflt")},
              {"f", ArgType::F32, Presence::Optional, 1.0f},
              {"u", ArgType::U64, Presence::Optional, std::uint64_t{9}}},
             [](const Args& args, AppHandle&) -> CommandResult {
               return echo(args, {"o", "f", "u"});
             }});
  return table;
}

struct ArgCase {
  // Used as the test name by the instantiation below, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  const char* command;
  const char* payload;   // JSON text
  const char* expected;  // JSON text of the echo, or the error string
  // Selects how `expected` is read: parsed and compared as JSON when true, compared verbatim as a
  // string when false.
  bool ok;
};

// Null is a type error for a required argument but counts as absent for an optional one. A payload
// that is JSON but not an object counts as having no keys. For u64, -1 is an integer out of range
// and gives \"invalid value\", while 2.0 is the wrong type even though it is whole.
// 18446744073709551616 is one above the u64 maximum, so it is read as floating point and reported
// as 18446744073709552000.0. For f32 the maximum itself is accepted and rounds up to
// 18446744073709551616.
const ArgCase kCases[] = {
    // Required string.
    {"string_ok", "probe", R"({"s":"x"})", R"({"s":"x","o":null,"f":1.0,"u":0})", true},
    {"string_empty_ok", "probe", R"({"s":""})", R"({"s":"","o":null,"f":1.0,"u":0})", true},
    {"string_missing", "probe", R"({})",
     "invalid args `s` for command `probe`: command probe missing required key s", false},
    {"string_key_case_sensitive", "probe", R"({"S":"x"})",
     "invalid args `s` for command `probe`: command probe missing required key s", false},
    {"string_null", "probe", R"({"s":null})",
     "invalid args `s` for command `probe`: invalid type: null, expected a string", false},
    {"string_integer", "probe", R"({"s":5})",
     "invalid args `s` for command `probe`: invalid type: integer `5`, expected a string", false},
    {"string_negative", "probe", R"({"s":-1})",
     "invalid args `s` for command `probe`: invalid type: integer `-1`, expected a string", false},
    {"string_float", "probe", R"({"s":1.5})",
     "invalid args `s` for command `probe`: invalid type: floating point `1.5`, expected a string",
     false},
    {"string_true", "probe", R"({"s":true})",
     "invalid args `s` for command `probe`: invalid type: boolean `true`, expected a string",
     false},
    {"string_false", "probe", R"({"s":false})",
     "invalid args `s` for command `probe`: invalid type: boolean `false`, expected a string",
     false},
    {"string_array", "probe", R"({"s":["x"]})",
     "invalid args `s` for command `probe`: invalid type: a sequence, expected a string", false},
    {"string_object", "probe", R"({"s":{"x":1}})",
     "invalid args `s` for command `probe`: invalid type: a map, expected a string", false},
    {"payload_array", "probe", R"(["x"])",
     "invalid args `s` for command `probe`: command probe missing required key s", false},
    {"payload_string", "probe", R"("x")",
     "invalid args `s` for command `probe`: command probe missing required key s", false},
    {"payload_null", "probe", R"(null)",
     "invalid args `s` for command `probe`: command probe missing required key s", false},

    // Optional string.
    {"opt_string_given", "probe", R"({"s":"x","o":"y"})", R"({"s":"x","o":"y","f":1.0,"u":0})",
     true},
    {"opt_string_null", "probe", R"({"s":"x","o":null})", R"({"s":"x","o":null,"f":1.0,"u":0})",
     true},
    {"opt_string_integer", "probe", R"({"s":"x","o":7})",
     "invalid args `o` for command `probe`: invalid type: integer `7`, expected a string", false},
    {"opt_string_map", "probe", R"({"s":"x","o":{}})",
     "invalid args `o` for command `probe`: invalid type: a map, expected a string", false},
    {"opt_string_sequence", "probe", R"({"s":"x","o":[]})",
     "invalid args `o` for command `probe`: invalid type: a sequence, expected a string", false},
    {"opt_string_bool", "probe", R"({"s":"x","o":false})",
     "invalid args `o` for command `probe`: invalid type: boolean `false`, expected a string",
     false},

    // Optional f32: any number, held as a 32-bit float.
    {"f32_null", "probe", R"({"s":"x","f":null})", R"({"s":"x","o":null,"f":1.0,"u":0})", true},
    {"f32_integer", "probe", R"({"s":"x","f":2})", R"({"s":"x","o":null,"f":2.0,"u":0})", true},
    {"f32_negative", "probe", R"({"s":"x","f":-3})", R"({"s":"x","o":null,"f":-3.0,"u":0})", true},
    {"f32_fraction", "probe", R"({"s":"x","f":0.5})", R"({"s":"x","o":null,"f":0.5,"u":0})", true},
    {"f32_rounded_to_float", "probe", R"({"s":"x","f":0.1})",
     R"({"s":"x","o":null,"f":0.10000000149011612,"u":0})", true},
    {"f32_large_unsigned", "probe", R"({"s":"x","f":18446744073709551615})",
     R"({"s":"x","o":null,"f":18446744073709551616.0,"u":0})", true},
    {"f32_string", "probe", R"({"s":"x","f":"1"})",
     "invalid args `f` for command `probe`: invalid type: string \"1\", expected f32", false},
    {"f32_bool", "probe", R"({"s":"x","f":true})",
     "invalid args `f` for command `probe`: invalid type: boolean `true`, expected f32", false},
    {"f32_sequence", "probe", R"({"s":"x","f":[1]})",
     "invalid args `f` for command `probe`: invalid type: a sequence, expected f32", false},
    {"f32_map", "probe", R"({"s":"x","f":{}})",
     "invalid args `f` for command `probe`: invalid type: a map, expected f32", false},

    // Optional u64.
    {"u64_null", "probe", R"({"s":"x","u":null})", R"({"s":"x","o":null,"f":1.0,"u":0})", true},
    {"u64_zero", "probe", R"({"s":"x","u":0})", R"({"s":"x","o":null,"f":1.0,"u":0})", true},
    {"u64_max", "probe", R"({"s":"x","u":18446744073709551615})",
     R"({"s":"x","o":null,"f":1.0,"u":18446744073709551615})", true},
    {"u64_negative", "probe", R"({"s":"x","u":-1})",
     "invalid args `u` for command `probe`: invalid value: integer `-1`, expected u64", false},
    {"u64_most_negative", "probe", R"({"s":"x","u":-9223372036854775808})",
     "invalid args `u` for command `probe`: invalid value: integer `-9223372036854775808`, "
     "expected u64",
     false},
    {"u64_fraction", "probe", R"({"s":"x","u":1.5})",
     "invalid args `u` for command `probe`: invalid type: floating point `1.5`, expected u64",
     false},
    {"u64_whole_float", "probe", R"({"s":"x","u":2.0})",
     "invalid args `u` for command `probe`: invalid type: floating point `2.0`, expected u64",
     false},
    {"u64_exponent_float", "probe", R"({"s":"x","u":1e20})",
     "invalid args `u` for command `probe`: invalid type: floating point "
     "`100000000000000000000.0`, expected u64",
     false},
    {"u64_above_max", "probe", R"({"s":"x","u":18446744073709551616})",
     "invalid args `u` for command `probe`: invalid type: floating point "
     "`18446744073709552000.0`, expected u64",
     false},
    {"u64_tiny_float", "probe", R"({"s":"x","u":1e-7})",
     "invalid args `u` for command `probe`: invalid type: floating point `0.0000001`, expected u64",
     false},
    {"u64_negative_zero", "probe", R"({"s":"x","u":-0.0})",
     "invalid args `u` for command `probe`: invalid type: floating point `-0.0`, expected u64",
     false},
    {"u64_string", "probe", R"({"s":"x","u":"5"})",
     "invalid args `u` for command `probe`: invalid type: string \"5\", expected u64", false},
    {"u64_string_escapes", "probe", R"({"s":"x","u":"q\"\\\n\r\t\u0000\u001b\u007f\u0085é"})",
     R"(invalid args `u` for command `probe`: invalid type: string "q\"\\\n\r\t\0\u{1b}\u{7f}\u{85}é", expected u64)",
     false},
    {"u64_bool", "probe", R"({"s":"x","u":false})",
     "invalid args `u` for command `probe`: invalid type: boolean `false`, expected u64", false},
    {"u64_sequence", "probe", R"({"s":"x","u":[]})",
     "invalid args `u` for command `probe`: invalid type: a sequence, expected u64", false},
    {"u64_map", "probe", R"({"s":"x","u":{"a":1}})",
     "invalid args `u` for command `probe`: invalid type: a map, expected u64", false},

    // Order, extra keys, and payloads that are not objects.
    {"first_failure_wins", "probe", R"({"u":-1,"f":"bad"})",
     "invalid args `s` for command `probe`: command probe missing required key s", false},
    {"first_failure_in_declaration_order", "probe", R"({"u":-1,"f":"bad","o":3,"s":"x"})",
     "invalid args `o` for command `probe`: invalid type: integer `3`, expected a string", false},
    {"extra_keys_ignored", "probe", R"({"s":"x","S":1,"extra":{"deep":[1]},"u":4})",
     R"({"s":"x","o":null,"f":1.0,"u":4})", true},
    {"optional_fallbacks", "optional_only", R"({})", R"({"o":"dflt","f":1.0,"u":9})", true},
    {"optional_nulls", "optional_only", R"({"o":null,"f":null,"u":null})",
     R"({"o":"dflt","f":1.0,"u":9})", true},
    {"optional_payload_array", "optional_only", R"([1,2])", R"({"o":"dflt","f":1.0,"u":9})", true},
    {"optional_payload_number", "optional_only", R"(3)", R"({"o":"dflt","f":1.0,"u":9})", true},
    {"optional_payload_null", "optional_only", R"(null)", R"({"o":"dflt","f":1.0,"u":9})", true},
};

// Holds no state and just binds the parameter type; each case builds its own table and
// application, so cases cannot affect one another.
class ArgDecoding : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgDecoding, AnswersAsThePageSeesIt) {
  const ArgCase& c = GetParam();
  CommandTable table = probe_table();
  FakeApp app;
  // The payload goes through the JSON parser here, so numbers reach the decoder in the forms a
  // parsed request gives them, not as C++ integers.
  auto answer = invoke_json(table, app, c.command, c.payload);
  // A rejected argument still counts as claimed: the table owns the name and must answer. Without
  // a claim there is no answer to compare, so the case stops.
  ASSERT_TRUE(answer.claimed);
  EXPECT_EQ(answer.answers, 1);
  EXPECT_EQ(answer.ok, c.ok) << answer.value.dump();
  if (c.ok) {
    // Parsing the expected text makes the comparison one of values, so spacing in the table does
    // not matter.
    EXPECT_EQ(answer.value, Json::parse(c.expected)) << answer.value.dump();
  } else {
    // The error text is not JSON, so it is wrapped as a JSON string, the form in which the page
    // gets it.
    EXPECT_EQ(answer.value, Json(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ArgDecoding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A byte payload is treated differently from a JSON payload without keys. The array [1,2] leaves
// optional arguments on their fallbacks, but bytes fail at the first declared argument, even an
// optional one.
TEST(ArgDecodingBytes, BytePayloadFailsTheFirstArgumentWhateverItsPresence) {
  CommandTable table = probe_table();
  FakeApp app;
  // These two bytes spell an empty JSON object. The answer complains about the bytes payload and
  // not about a missing key, which shows that the bytes are not parsed as text.
  auto required = invoke(table, app, "probe", Bytes{'{', '}'});
  EXPECT_FALSE(required.ok);
  EXPECT_EQ(required.value, Json("invalid args `s` for command `probe`: command probe expected a "
                                 "value for key s but the IPC call used a bytes payload"));
  // Having no bytes at all makes no difference: the kind of payload decides, not its length. The
  // message names `o` because it is declared first in this row.
  auto optional = invoke(table, app, "optional_only", Bytes{});
  EXPECT_FALSE(optional.ok);
  EXPECT_EQ(optional.value, Json("invalid args `o` for command `optional_only`: command "
                                 "optional_only expected a value for key o but the IPC call used "
                                 "a bytes payload"));
}

// With no parameters declared there is no key to look up, so neither bytes, null, an array nor an
// object with an unknown key can cause an argument error.
TEST(ArgDecodingBytes, RowWithoutArgumentsAcceptsAnyPayload) {
  CommandTable table;
  table.add({"no_args", {}, [](const Args&, AppHandle&) -> CommandResult { return Json(true); }});
  FakeApp app;
  for (Payload payload : {Payload(Bytes{1, 2, 3}), Payload(Json::parse(R"({"x":1})")),
                          Payload(Json(nullptr)), Payload(Json::array())}) {
    auto answer = invoke(table, app, "no_args", payload);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(true));
  }
}

// Payloads built in C++ hold non-negative integers as signed numbers, which
// must decode like the unsigned ones a parsed payload carries.
TEST(DecodeArgs, SignedIntegersBuiltInCode) {
  // Both are required, so no fallback can stand in for a value that failed to decode.
  const std::vector<Param> params = {{"u", ArgType::U64, Presence::Required},
                                     {"f", ArgType::F32, Presence::Required}};
  // The literals are ints, so 5 is stored as a signed number. The u64 decoder has to judge it by
  // its value and not by its stored signedness, and f32 has to take the negative integer as well.
  auto decoded = decode_args("c", params, Json{{"u", 5}, {"f", -2}});
  // The accessors below need a decoded result, so a failure ends the test here. The streamed error
  // is evaluated just in that case.
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded->u64("u"), 5u);
  EXPECT_EQ(decoded->f32("f"), -2.0f);

  // A signed number that really is negative gets the same \"invalid value\" wording as the parsed
  // -1 in the table.
  auto negative = decode_args("c", params, Json{{"u", -2}, {"f", 1}});
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error(),
            "invalid args `u` for command `c`: invalid value: integer `-2`, "
            "expected u64");
}

TEST(DecodeArgs, OptionalWithoutFallbackReadsAsNone) {
  // No fourth field is given, so there is no fallback to apply when the key is absent.
  const std::vector<Param> params = {{"lang", ArgType::String, Presence::Optional}};
  auto none = decode_args("c", params, Json::object());
  ASSERT_TRUE(none.ok());
  // Absence reads as nullopt and not as an empty string, so a body can tell \"not given\" from
  // \"given but empty\".
  EXPECT_EQ(none->optional_string("lang"), std::nullopt);
  auto given = decode_args("c", params, Json{{"lang", "fa-IR"}});
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given->optional_string("lang"), "fa-IR");
}

// Pins the value description that has the same wording as the \"invalid type\" answers above. A
// float is written with the fewest digits that identify it, without an exponent, and with at least
// one digit after the point.
TEST(DescribeJsonValue, FloatsAreShortestPlainDecimals) {
  // The extremes show that no exponent is used. 5e-324 has its 5 in the 324th decimal place, hence
  // 323 zeros before it. The largest double has 309 digits before the point: 17 significant ones
  // followed by 292 zeros.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e20, "100000000000000000000.0"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0') + ".0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(describe_json_value(Json(value)), "floating point `" + text + "`");
  }
}

}  // namespace
}  // namespace orvane::platform
