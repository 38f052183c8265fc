// The request format as native code reads it: the head before any check,
// the body after, and the limits that keep a hostile request cheap.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/channel/wire.h"

namespace orvane::platform::wire {
namespace {

using namespace std::string_literals;

// Builds a head of five NUL-separated fields: token, URL, id, command and body. The `s` suffix
// keeps the NULs inside the literal, where a plain C string would end at the first. The command
// goes in as written, so callers supply its JSON quotes themselves.
std::string head_text(const std::string& id, const std::string& command, const std::string& body) {
  return "0123456789abcdef0123456789abcdef\0https://panel.example/app\0"s + id + '\0' + command +
         '\0' + body;
}

// The id comes back as a number, the command without its JSON quotes, and the body still with its
// leading kind letter, which `read_body` interprets later.
TEST(WireHead, SplitsTheRelaysFieldsAndLeavesTheBodyUnread) {
  auto head = read_head(head_text("12", R"("tts_speak")", R"(J{"text":"hi"})"));
  ASSERT_TRUE(head) << head.error().message;
  EXPECT_EQ(head->token, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(head->url, "https://panel.example/app");
  EXPECT_EQ(head->id, 12);
  EXPECT_EQ(head->command, "tts_speak");
  EXPECT_EQ(head->body, R"(J{"text":"hi"})");
}

// A lone surrogate escape becomes U+FFFD, while a proper pair becomes one four-byte character.
// Names of 256 bytes pass. At 257 the refusal quotes only the first 64 and adds dots. A raw tab,
// an unescaped inner quote or a missing quote makes the field malformed rather than repaired.
TEST(WireHead, NamesTravelAsJsonStringsAndAreRepairedOrRefused) {
  const struct {
    std::string command;  // the field as written
    std::string name;     // what it reads as; empty: refused with `error`
    std::string error;
  } cases[] = {
      {R"("a\u0000b")", "a\0b"s, ""},
      {R"("caf\u00e9")", "caf\xC3\xA9", ""},
      {R"("x\ud800")", "x\xEF\xBF\xBD", ""},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", ""},
      {'"' + std::string(256, 'n') + '"', std::string(256, 'n'), ""},
      {'"' + std::string(257, 'n') + '"', "", "Command " + std::string(64, 'n') + "... not found"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9", ""},
      {"\"", "", kMalformed},
      {"\"a\tb\"", "", kMalformed},
      {R"("a"b")", "", kMalformed},
      {"5", "", kMalformed},
      {R"("open)", "", kMalformed},
      {"", "", kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The id field precedes the command, so every refusal below can still carry id 3.
    auto head = read_head(head_text("3", c.command, "J{}"));
    if (c.name.empty()) {
      ASSERT_FALSE(head);
      EXPECT_EQ(head.error().message, c.error);
      EXPECT_EQ(head.error().id, 3);
    } else {
      ASSERT_TRUE(head) << head.error().message;
      EXPECT_EQ(head->command, c.name);
    }
  }
}

// An id counts only once the NUL after it has been seen. Text ending right after `9` yields a null
// id, while `9` followed by a NUL and an unterminated command is malformed but keeps id 9. An id
// field that is empty or not a number does not make the head malformed; it reads as null.
TEST(WireHead, BrokenHeadsAreMalformedAndKeepTheIdWhenItReads) {
  const struct {
    std::string text;
    Json id;
    std::string error;
  } cases[] = {
      {"", Json(), kMalformed},
      {"tok\0url"s, Json(), kMalformed},
      {"tok\0url\0"
       "9"s,
       Json(), kMalformed},
      {"tok\0url\0"
       "9\0\"cmd\""s,
       9, kMalformed},
      {"tok\0url\0x9\0\"cmd\"\0J{}"s, Json(), ""},
      {"tok\0url\0\0\"cmd\"\0J{}"s, Json(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto head = read_head(c.text);
    // An empty `error` marks a head that must be readable.
    if (c.error.empty()) {
      // Readable, but with no id to answer under: the relay answers.
      ASSERT_TRUE(head);
      EXPECT_TRUE(head->id.is_null());
      continue;
    }
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().message, c.error);
    EXPECT_EQ(head.error().id, c.id);
  }
}

TEST(WireHead, ARequestOverTheSizeLimitIsRefusedBeforeItsNameIsRead) {
  // The body alone is over the limit by three bytes, the `J` and two quotes, whatever the other
  // fields add. The command is a valid one and the id is intact, so size is the only ground for
  // refusal, and the error still names id 8.
  std::string body = "J\"" + std::string(kMaxRequestBytes, 'x') + "\"";
  auto head = read_head(head_text("8", R"("app:version")", body));
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message, kTooLarge);
  EXPECT_EQ(head.error().id, 8);
}

// The leading NUL tells the two forms apart, since a request begins with its token. A request
// whose command happens to be called `gone` therefore stays a request.
TEST(WireGone, OnlyTheRelaysOwnFormIsAGoneMessage) {
  auto gone = read_gone("\0gone\0abc"s);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->token, "abc");
  EXPECT_FALSE(read_gone("gone\0abc"s));
  EXPECT_FALSE(read_gone(head_text("1", R"("gone")", "J{}")));
}

TEST(WireNotice, EachKindNamesItsDocumentAndNothingElseIsANotice) {
  using Kind = Notice::Kind;
  // `kind` is empty for text that must not read as a notice, and `token` is then null and never
  // compared.
  const struct {
    std::string text;
    std::optional<Kind> kind;
    const char* token;
  } cases[] = {
      {"\0wait\0abcd0123"s, Kind::Wait, "abcd0123"},
      {"\0away\0t"s, Kind::Away, "t"},
      {"\0gone\0abc"s, Kind::Gone, "abc"},
      {"\0wait\0"s, std::nullopt, nullptr},      // no document
      {"\0wait\0a\0b"s, std::nullopt, nullptr},  // a token holds no NUL
      {"\0Wait\0abc"s, std::nullopt, nullptr},   // kinds are exact
      {"\0waiting\0abc"s, std::nullopt, nullptr},
      {"\0\0abc"s, std::nullopt, nullptr},
      {"\0wait"s, std::nullopt, nullptr},
      {"wait\0abc"s, std::nullopt, nullptr},  // a request's head
      {head_text("1", R"("wait")", "J{}"), std::nullopt, nullptr},
      {""s, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto notice = read_notice(c.text);
    // Asserted before the kind and token are read, so a mismatch ends the test instead of
    // dereferencing an empty optional.
    ASSERT_EQ(notice.has_value(), c.kind.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->kind, *c.kind);
    EXPECT_EQ(notice->token, c.token);
    // Only a gone notice reads as one.
    EXPECT_EQ(read_gone(c.text).has_value(), *c.kind == Kind::Gone);
  }
}

TEST(WireBatch, SplitsHeadsAtTheSeparatorAndRefusesEmptyOrOverfullBatches) {
  const std::string start = "\0batch\0"s;
  const std::string us(1, kBatchSeparator);
  const std::string a = head_text("1", R"("a")", "J{}");
  const std::string b = head_text("2", R"("b")", R"(J{"x":"\u001f"})");
  std::string full = start;
  // Puts a separator before every head but the first, giving exactly `kMaxBatchRequests` heads.
  // One more head, added in the table below, makes the whole batch refused rather than cut short.
  for (std::size_t i = 0; i < kMaxBatchRequests; ++i) full += (i ? us : "") + a;
  const struct {
    std::string text;
    std::optional<std::vector<std::string>> heads;
  } cases[] = {
      {start + a + us + b, std::vector<std::string>{a, b}},
      {start + a, std::vector<std::string>{a}},
      // An empty head is the relay's fault, and reads as a malformed request.
      {start + a + us, std::vector<std::string>{a, ""}},
      {full, std::vector<std::string>(kMaxBatchRequests, a)},
      {full + us + a, std::nullopt},
      {"\0batch"s + a, std::nullopt},
      {a, std::nullopt},
      {"\0wait\0abc"s, std::nullopt},
  };
  for (const auto& c : cases) {
    // Only the first 80 bytes are traced, as the full batches would swamp a failure message.
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
    auto heads = read_batch(c.text);
    ASSERT_EQ(bool(heads), c.heads.has_value());
    if (!heads) {
      EXPECT_EQ(heads.error(), kMalformed);
      continue;
    }
    EXPECT_EQ(std::vector<std::string>(heads->begin(), heads->end()), *c.heads);
    EXPECT_TRUE(is_batch(c.text));
  }
  // A single request without the batch prefix must not be taken for a batch of one.
  EXPECT_FALSE(is_batch(a));
}

TEST(WireBatch, ReadsCollectsOfOneDocumentsRequest) {
  // The literals are split before the ids because an octal escape takes up to three digits: `\0`
  // directly followed by `42` would be the single character `\042`. Ids are decimal digits that
  // fit 64 bits, so the largest such value, of 20 digits, passes and one of 21 digits does not.
  const struct {
    std::string text;
    const char* token;
    const char* id;
  } cases[] = {
      {"\0collect\0abc\0" "42"s, "abc", "42"},
      {"\0collect\0abc\0" "18446744073709551615"s, "abc", "18446744073709551615"},
      {"\0collect\0abc\0" "123456789012345678901"s, nullptr, nullptr},  // no such id
      {"\0collect\0abc\0" "4a"s, nullptr, nullptr},
      {"\0collect\0abc\0"s, nullptr, nullptr},
      {"\0collect\0\0" "1"s, nullptr, nullptr},  // no document
      {"\0collect\0abc"s, nullptr, nullptr},
      {"\0wait\0abc"s, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto collect = read_collect(c.text);
    ASSERT_EQ(collect.has_value(), c.token != nullptr);
    if (!collect) continue;
    EXPECT_EQ(collect->token, c.token);
    // The id is compared as text, so it comes back digit for digit, even at the top of the 64-bit
    // range.
    EXPECT_EQ(collect->id, c.id);
    // Collects and notices both start with a NUL, and a reader that tries one form must not accept
    // the other.
    EXPECT_FALSE(read_notice(c.text).has_value());
  }
}

TEST(WireBatch, AnAnswerHoldsAnItemPerRequestEachWithItsEventsFirst) {
  const std::string us(1, kBatchSeparator);
  const std::string rs(1, kItemSeparator);
  const std::string soh(1, kLateMark);
  const std::string first = answer(Json(1), true, Json("a\u001e\u001f\u0001"));
  const std::string second = answer(Json(2), false, Json("no"));
  // What the page's text holds never looks like a separator.
  EXPECT_EQ(first.find_first_of(us + rs + soh), std::string::npos);
  const std::string events = event_message("tick\u001e\u001f\u0001", R"({"n":1})");
  EXPECT_EQ(events.find_first_of(us + rs + soh), std::string::npos);
  // Items are joined by the batch separator. Within an item each event is followed by the item
  // separator, and the answer comes last, so two events and an answer read as events, mark,
  // events, mark, second. An unanswered item is the late mark alone, or the mark followed by a
  // reason.
  EXPECT_EQ(batch_answer({batch_item({}, first), batch_item({events, events}, second),
                          batch_item_unanswered(), batch_item_unanswered(kTooManyWaiting)}),
            first + us + events + rs + events + rs + second + us + soh + us + soh +
                kTooManyWaiting);
}

// Pieces as the relay holds them, counting how often each is read.
class FakePieces final : public Pieces {
 public:
  // The number of pieces is fixed here, so a test can offer more or fewer pieces than the body
  // names.
  explicit FakePieces(std::vector<std::string> texts) : m_texts(std::move(texts)) {}
  std::size_t count() const override { return m_texts.size(); }
  std::optional<std::string> take(std::size_t index) override {
    // Counted before the range check, so asking for an index that does not exist also shows up in
    // `most_takes`.
    ++m_taken[index];
    if (index >= m_texts.size()) return std::nullopt;
    return m_texts[index];
  }
  // Returns the highest count for a single index, and 0 when nothing was taken. Tests use it to
  // show that no piece is read twice.
  int most_takes() const {
    int most = 0;
    for (const auto& [index, n] : m_taken) most = std::max(most, n);
    return most;
  }

 private:
  std::vector<std::string> m_texts;
  std::map<std::size_t, int> m_taken;
};

// The doubled backslash leaves the escape in the JSON text, quotes included, so the NUL that marks
// a placeholder appears only once the JSON reader has decoded the string.
std::string placeholder(int index) { return "\"\\u0000lifted:" + std::to_string(index) + "\""; }

TEST(WireBody, ReadsJsonAndBytesAndPutsEachPieceInItsPlace) {
  {
    auto payload = read_body(R"(J{"a":[1,null],"b":"x"})", nullptr, 0);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(std::get<Json>(*payload), Json::parse(R"({"a":[1,null],"b":"x"})"));
  }
  {
    // `B` marks a body of bytes in base64, and `aGk=` decodes to the two bytes of "hi". The
    // payload then holds `Bytes` rather than `Json`.
    auto payload = read_body("BaGk=", nullptr, 0);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(std::get<Bytes>(*payload), (Bytes{'h', 'i'}));
  }
  {
    // The second piece looks like a placeholder itself. It must go in as plain text and not be
    // looked up again, or piece 0 would be taken twice. The body also has an object key spelled
    // like a placeholder, which must stay a key because only values are replaced.
    FakePieces pieces({std::string(5000, 'p'), "\0lifted:0 as text"s});
    auto payload = read_body("J{\"data\":" + placeholder(0) + ",\"c\":[{\"d\":" + placeholder(1) +
                                 "}],\"" + "\\u0000lifted:0\":1}",
                             &pieces, 100);
    ASSERT_TRUE(payload) << payload.error();
    Json expected = {{"data", std::string(5000, 'p')},
                     {"c", Json::array({Json{{"d", "\0lifted:0 as text"s}}})},
                     {"\0lifted:0"s, 1}};
    EXPECT_EQ(std::get<Json>(*payload), expected);
    EXPECT_EQ(pieces.most_takes(), 1);
  }
}

// `{}` is read without the JSON reader; it and its near relatives must come
// out as the reader makes them, and a stray piece or an oversized head must
// still be refused.
TEST(WireBody, AnEmptyObjectReadsAsTheReaderReadsIt) {
  // `pieces` is how many the relay offers, though no body here names one, so offering any must be
  // refused. The two bodies with a NUL are built with explicit lengths, 5 and 16, since a plain
  // literal would end at the NUL and hide what follows it.
  const struct {
    std::string body;
    std::size_t pieces;
    std::size_t head_bytes;
    std::string error;  // empty: read as the reader reads the text after 'J'
  } cases[] = {
      {"J{}", 0, 0, ""},
      {"J{ }", 0, 0, ""},
      {"J {}", 0, 0, ""},
      {"J[]", 0, 0, ""},
      {"J{}", 1, 0, kMalformed},
      {"J{ }", 1, 0, kMalformed},
      {"J{}", 0, kMaxRequestBytes + 1, kTooLarge},
      {"J{}x", 0, 0, kMalformed},
      // What follows a NUL is not dropped unread.
      {std::string("J{}\0x", 5), 0, 0, kMalformed},
      {std::string("J{\"a\":1}\0{\"b\":2}", 16), 0, 0, kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " with " + std::to_string(c.pieces) + " pieces");
    FakePieces pieces(std::vector<std::string>(c.pieces, "z"));
    auto payload = read_body(c.body, &pieces, c.head_bytes);
    if (!c.error.empty()) {
      ASSERT_FALSE(payload);
      EXPECT_EQ(payload.error(), c.error);
      continue;
    }
    ASSERT_TRUE(payload) << payload.error();
    const Json& value = std::get<Json>(*payload);
    // The reference result comes from parsing the same text without its kind letter, so both
    // routes are held to one outcome.
    const Json expected = Json::parse(c.body.substr(1));
    EXPECT_EQ(value, expected);
    // The type is compared as well as the value, so an empty object cannot pass for some other
    // empty value.
    EXPECT_EQ(value.type(), expected.type());
    EXPECT_EQ(value.dump(), expected.dump());
  }
}

TEST(WireBody, EachPieceIsUsedExactlyOnce) {
  // Each piece offered must be named by exactly one placeholder, and an index has one spelling: no
  // leading zero, sign or padding. Anything else refuses the whole body, including pieces sent
  // along with a body of bytes, which has nowhere to put them.
  const struct {
    const char* name;
    std::string body;
    std::size_t pieces;
  } cases[] = {
      {"named twice", "J[" + placeholder(0) + "," + placeholder(0) + "]", 1},
      {"named a thousand times",
       "J[" +
           [] {
             std::string list = placeholder(0);
             // One reference is already in the list, so 999 more make a thousand. With a piece of
             // 1 MiB, a reader that copied it for each would build about 1000 MiB from a short
             // request.
             for (int i = 1; i < 1000; ++i) list += "," + placeholder(0);
             return list;
           }() +
           "]",
       1},
      {"never named", "J[" + placeholder(0) + "]", 2},
      {"out of range", "J[" + placeholder(1) + "]", 1},
      {"without pieces", "J[" + placeholder(0) + "]", 0},
      {"leading zero", "J[\"\\u0000lifted:00\"]", 1},
      {"sign", "J[\"\\u0000lifted:+0\"]", 1},
      {"ten digits", "J[\"\\u0000lifted:0000000000\"]", 1},
      {"beside bytes", "BaGk=", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePieces pieces(std::vector<std::string>(c.pieces, std::string(1 << 20, 'z')));
    auto payload = read_body(c.body, &pieces, 0);
    ASSERT_FALSE(payload);
    EXPECT_EQ(payload.error(), kMalformed);
    // At most one, not exactly one, because a body may be refused before a piece is taken.
    EXPECT_LE(pieces.most_takes(), 1);
  }
}

TEST(WireBody, LimitsOnSizeAndNesting) {
  // Gives `J`, then `depth` opening and `depth` closing brackets, so `nested(2)` is `J[[]]`. The
  // kind letter is not part of the nesting.
  auto nested = [](std::size_t depth) {
    return "J" + std::string(depth, '[') + std::string(depth, ']');
  };
  // Excess depth is reported as such even when the brackets never close, so the unbalanced case
  // yields `kTooDeep` and not `kMalformed`. The oversized JSON string passes its limit by its two
  // quotes.
  const struct {
    const char* name;
    std::string body;
    std::size_t head_bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"at the depth limit", nested(kMaxDepth), 0, ""},
      {"one past it", nested(kMaxDepth + 1), 0, kTooDeep},
      {"100,000 deep", nested(100000), 0, kTooDeep},
      {"unbalanced, deep", "J" + std::string(100000, '{'), 0, kTooDeep},
      {"brackets in strings do not count", "J[\"" + std::string(1000, '[') + "\"]", 0, ""},
      {"escaped quotes do not end strings", "J[\"\\\"" + std::string(1000, '[') + "\"]", 0, ""},
      {"JSON text over its limit", "J\"" + std::string(kMaxJsonBytes, 'j') + "\"", 0, kTooLarge},
      {"pieces past the request's limit", "J[" + placeholder(0) + "]", kMaxRequestBytes - 10,
       kTooLarge},
      {"empty", "", 0, kMalformed},
      {"unknown kind", "X{}", 0, kMalformed},
      {"not JSON", "J{", 0, kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bodies that name a placeholder get one piece of 11 bytes, and the rest get none, since a
    // stray piece would be malformed. With `head_bytes` at `kMaxRequestBytes - 10`, those 11 bytes
    // bring the request one byte past its limit.
    FakePieces pieces(std::vector<std::string>(c.body.find("lifted") == std::string::npos ? 0 : 1,
                                               std::string(11, 'z')));
    auto payload = read_body(c.body, &pieces, c.head_bytes);
    if (c.error.empty()) {
      EXPECT_TRUE(payload) << payload.error();
    } else {
      ASSERT_FALSE(payload);
      EXPECT_EQ(payload.error(), c.error);
    }
  }
}

TEST(WireBody, UnpairedSurrogatesReadAsReplacementCharactersInKeysAndValues) {
  const struct {
    std::string body;
    Json expected;
  } cases[] = {
      {R"(J{"k\ud800":"v"})", {{"k\xEF\xBF\xBD", "v"}}},
      {R"(J{"k":"\udc00x"})", {{"k", "\xEF\xBF\xBDx"}}},
      {R"(J{"\ud83d\ude00":"\uD83D\uDE00"})", {{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}}},
      {R"(J["\ud800\ud800\udc00"])", {"\xEF\xBF\xBD\xF0\x90\x80\x80"}},
      {R"(J["\\ud800"])", {"\\ud800"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto payload = read_body(c.body, nullptr, 0);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(std::get<Json>(*payload), c.expected);
  }
}

// The limit counts bytes: 64 come back whole, while 65 give the first 64 and three dots. In the
// last case the two-byte character would fill bytes 64 and 65, so the cut falls back to 63.
TEST(WireText, RefusalsQuoteAtMostTheStartOfAName) {
  EXPECT_EQ(quoted_command(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(quoted_command(std::string(65, 'a')), std::string(64, 'a') + "...");
  // Never half a character: "é" would straddle the cut.
  EXPECT_EQ(quoted_command(std::string(63, 'a') + "\xC3\xA9" + "tail"),
            std::string(63, 'a') + "...");
}

// Common values are written without the JSON writer: each must come out as
// the writer would have written it, and the rest still goes through it.
TEST(WireText, AnswersWriteEveryValueAsTheJsonWriterDoes) {
  // Covers both ends of the 64-bit integers, negative zero, characters that need escaping, invalid
  // UTF-8 and binary. The lowest integer is written as a subtraction because its positive half
  // does not fit the signed type.
  const Json values[] = {
      Json(),
      true,
      false,
      0,
      std::uint64_t{18446744073709551615u},
      std::int64_t{-9223372036854775807 - 1},
      -1,
      1.5,
      0.1,
      -0.0,
      1e300,
      "",
      "plain ASCII, with spaces: ~!@#$%^&*()",
      "quote \" inside",
      "back\\slash",
      "tab\there",
      std::string("nul\0inside", 10),
      "\x7F",
      "\x1F",
      "\xD9\x81\xD8\xA7\xD8\xB1\xD8\xB3\xDB\x8C",
      "broken \xFF UTF-8",
      Json::object(),
      Json::array(),
      Json::parse(R"({"a":[1,{"b":null}],"c":"d"})"),
      Json::array({1, "two", false}),
      Json::binary({1, 2, 3}),
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an id that passed through
  // floating point would come out changed.
  const Json ids[] = {Json(), 0, 7, std::uint64_t{9007199254740993u}};
  for (const Json& id : ids) {
    for (const Json& value : values) {
      for (bool ok : {true, false}) {
        SCOPED_TRACE(id.dump() + " " + value.dump(-1, ' ', false, Json::error_handler_t::replace));
        // The replacing error handler is needed here, as the JSON writer's default one throws on
        // the invalid UTF-8 among the values.
        const std::string expected =
            "{\"id\":" + id.dump() + ",\"ok\":" + (ok ? "true" : "false") +
            ",\"value\":" + value.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
        EXPECT_EQ(answer(id, ok, value), expected);
      }
    }
  }
}

// An answer takes a JSON value and serializes it, while an event's payload is already JSON text
// and is placed as it stands. The event's name is plain text, so it gets quoted and escaped.
TEST(WireText, AnswersAndEventMessagesHaveTheirShapes) {
  EXPECT_EQ(answer(7, true, Json::parse(R"({"a":[1]})")),
            R"({"id":7,"ok":true,"value":{"a":[1]}})");
  EXPECT_EQ(answer(Json(), false, "no\xFF"),
            "{\"id\":null,\"ok\":false,\"value\":\"no\xEF\xBF\xBD\"}");
  EXPECT_EQ(event_message("orvane://update-progress", R"({"n":1})"),
            R"({"event":"orvane://update-progress","payload":{"n":1}})");
  // A name is written as JSON text, whatever it holds.
  EXPECT_EQ(event_message("a\"b\n\xFF", "null"),
            "{\"event\":\"a\\\"b\\n\xEF\xBF\xBD\",\"payload\":null}");
}

}  // namespace
}  // namespace orvane::platform::wire
