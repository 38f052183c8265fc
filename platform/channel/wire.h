#pragma once
// The wire format between the host API (page world), the relay (its own
// script world) and native code. This is the one description of it, and
// this module the one place native code reads or writes it.
//
// Page to relay, as the detail of a request event (the DOM events are
// named in platform/channel/host_events.h):
//
//     id NUL count NUL command NUL body
//
//   id       the call's number, decimal; the answer carries it back.
//   count    how many long strings were lifted out of the body; empty when
//            none were. Each was sent just before, as the detail of a
//            piece event of its own, in order.
//   command  the command name as a JSON string literal, so that any name,
//            NUL included, travels unchanged.
//   body     'J' and the JSON text of the argument value, or 'B' and the
//            base64 of a byte payload.
//
//   In a 'J' body a lifted string stands as the placeholder string
//   "\u0000lifted:<index>", index counting the pieces from 0. Every string
//   value that starts like a placeholder is lifted, so a placeholder is never
//   a page's own text; keys are never lifted.
//
// Relay to native code, through the script message channel: the string
//
//     token NUL url NUL id NUL command NUL body
//
//   token  the relay's random name for its document (32 hex digits).
//   url    the document's own address, read in the relay's world.
//
//   and, when there are pieces, an array of that string followed by them.
//   Besides requests the relay sends notices about its document, each the
//   string NUL kind NUL token:
//     "wait"  the document is showing and waits for events. The relay keeps
//             one wait posted from the document's start, posts the next as
//             soon as one is answered, and a new one when the document comes
//             back from the back-forward cache.
//     "away"  the document was put in the back-forward cache.
//     "gone"  the document is unloaded for good.
//
// Batches. Requests the page raises in one go (before its script yields)
// travel together: the relay gathers those without pieces and no longer
// than kBatchedHeadUnits, up to kBatchRequests of them, and posts them as
// one message when the page's script has run, the string
//
//     NUL "batch" NUL head US head US ...
//
//   each head as above, US being U+001F (kBatchSeparatorCode), which the
//   host API's text never holds: ids are digits, tokens hex, a URL
//   percent-encodes control characters, and JSON text escapes them. A
//   single request, and any with
//   pieces, goes on its own as before; the relay sends the batch it holds
//   first, so native code sees requests in the order the page made them.
//   The answer is one string, one item per head in order, joined by US:
//     - the request's events (as below), each followed by RS (U+001E,
//       kItemSeparatorCode), then its answer;
//     - or SOH (U+0001, kLateMarkCode) alone: the request is still being
//       handled. The relay then posts NUL "collect" NUL token NUL id, which
//       native code answers with that request's answer (and the events
//       queued ahead of it) once there is one;
//     - or SOH and an error, which the relay answers the call with under
//       its own id (a head that did not read, a host too busy).
//   Every head of a batch carries the same token (one that does not is
//   refused), and the relay batches no request whose text holds US.
//   Events native code raises for the document while it handles a batch
//   go in the items, ahead of the answers they came before; those raised
//   after the last answer follow the batch's answer.
//   Native code keeps at most kMaxLateAnswers requests of a window waiting
//   to be collected; past that, a request still being handled when its
//   batch is answered is answered "too many host requests waiting" at once
//   and its late answer dropped, so every call is still answered once.
//
// Native code to the page: each answer is {"id":…,"ok":…,"value":…}; an
// event is {"event":…,"payload":…}, one message per document that listens,
// which the host API hands to that document's handlers of the event. It
// names no handlers: a message listing a document's handlers grew with
// them, and a page listening many times made every event cost the UI
// process that much. An answer may come as an array of event messages
// followed by the answer, events first.
//
// Events reach the page only in answers to the relay's own messages: as the
// answer to a wait, an array of one or more event messages, oldest first; or
// ahead of a call's answer as above. An answer to a wait that is not an
// array lets the wait go (the document went away, the window closed, or a
// newer wait of the same document took its place). Events are never run
// into the page as a script of native code's: the engine counts such a
// script as the user's own action, which would let a page listener open
// windows, hand addresses to the desktop or start downloads as if the user
// had asked.
//
// Native code sends a document's events only while it is showing: from its
// wait until it is away, gone, or another document of the same view waits.
// Events for a showing document with no wait posted (one is on its way back)
// are queued, up to kMaxQueuedEvents messages and kMaxQueuedBytes of text;
// past either limit the oldest are dropped, the newest always kept. A call's
// answer takes the queued events of its document along, ahead of itself, so
// that the page still sees every event raised before an answer before it.
//
// What native code reads, and in which order: the head (token, url, id and
// command name) first, which costs one pass over the text; then the sender
// is judged; only an admitted request has its body read. Limits, each
// answered with an error and never a crash:
//   - kMaxRequestBytes over the head text and the pieces together, and
//     kMaxJsonBytes over the JSON text of a body;
//   - kMaxPieces pieces beside one request, counted before any is read:
//     each would otherwise cost a walk however short it is;
//   - kMaxCommandBytes for the name (longer names are not commands; the
//     answer quotes only the first kQuotedCommandBytes of them);
//   - kMaxDepth levels of arrays and objects in the body, checked before
//     the JSON reader runs, so that no recursive copy or write-out of page
//     JSON can exhaust the stack later;
//   - each piece is used by exactly one placeholder.
// An unpaired surrogate escape ("\ud800" without its partner) anywhere in
// the body, key or value, reads as U+FFFD, as the host API repairs strings.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/channel/command.h"
#include "platform/channel/json.h"

namespace orvane::platform::wire {

// Limits and codes are written as decimal text, for the relay's script to
// take; native code reads them with this.
constexpr std::size_t decimal_value(std::string_view digits) {
  std::size_t value = 0;
  for (char c : digits) value = value * 10 + std::size_t(c - '0');
  return value;
}

// The relay refuses a request past this before posting it (its script takes
// the figure from here), and native code refuses one past it before copying
// it out of the engine.
inline constexpr char kMaxRequestMebibytes[] = "64";
inline constexpr std::size_t kMaxRequestBytes = decimal_value(kMaxRequestMebibytes) << 20;
// As many long strings as fit in a request at the host API's shortest
// (4096 units): a page's empty pieces, which weigh nothing, are counted
// against this, by the relay before it posts and by native code before it
// looks at any.
inline constexpr char kMaxPieces[] = "16384";
inline constexpr std::size_t kMaxPieceCount = decimal_value(kMaxPieces);
// The JSON text of a body, without its pieces. The reader's values take
// several times the room of their text, and real arguments are small once
// their long strings are lifted, so this is far below the request's limit.
inline constexpr std::size_t kMaxJsonBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxCommandBytes = 256;
inline constexpr std::size_t kQuotedCommandBytes = 64;
inline constexpr std::size_t kMaxDepth = 64;

// Events queued for a document whose wait is on its way back.
inline constexpr std::size_t kMaxQueuedEvents = 1024;
inline constexpr std::size_t kMaxQueuedBytes = std::size_t{16} << 20;

// The relay and the host API take these from here too: the build writes
// each such line into the scripts (platform/CMakeLists.txt), in the form
// cmake/Embed.cmake reads: one `inline constexpr char` line each.
inline constexpr char kMalformed[] = "malformed host request";
inline constexpr char kTooLarge[] = "host request too large";
inline constexpr char kTooDeep[] = "host request nested too deeply";
// The kinds of the relay's notices, and what follows the NUL that starts a
// placeholder.
inline constexpr char kNoticeWait[] = "wait";
inline constexpr char kNoticeAway[] = "away";
inline constexpr char kNoticeGone[] = "gone";
inline constexpr char kPlaceholderWord[] = "lifted:";
inline constexpr char kNoticeBatch[] = "batch";
inline constexpr char kNoticeCollect[] = "collect";
// Batch limits and separators, as decimal text for the relay's sake.
inline constexpr char kBatchRequests[] = "256";
inline constexpr char kBatchedHeadUnits[] = "16384";
inline constexpr char kBatchSeparatorCode[] = "31";
inline constexpr char kItemSeparatorCode[] = "30";
inline constexpr char kLateMarkCode[] = "1";
inline constexpr char kTooManyWaiting[] = "too many host requests waiting";

inline constexpr std::size_t kMaxBatchRequests = decimal_value(kBatchRequests);
inline constexpr char kBatchSeparator = char(decimal_value(kBatchSeparatorCode));
inline constexpr char kItemSeparator = char(decimal_value(kItemSeparatorCode));
inline constexpr char kLateMark = char(decimal_value(kLateMarkCode));
inline constexpr std::size_t kMaxLateAnswers = 16384;

// What the relay says about a sender before the request is read.
struct Head {
  std::string token;
  std::string url;
  Json id;  // null when the id did not read; the relay then answers itself
  std::string command;
  std::string body;  // not yet read
};

// A message that is not a request: a document gone for good.
struct Gone {
  std::string token;
};

// A notice of the relay's about its document (see above).
struct Notice {
  enum class Kind { Wait, Away, Gone };
  Kind kind;
  std::string token;
};

// Splits the relay's head text. Fails with the error the page is answered
// with; `id` of the failure is the id when it could be read.
struct HeadError {
  Json id;
  std::string message;
};
Result<Head, HeadError> read_head(std::string_view text);

// The token of a "gone" message, or nothing when `text` is not one.
std::optional<Gone> read_gone(std::string_view text);
// The notice `text` is, or nothing when it is none (a request, say). A
// notice names a document: its token is not empty and holds no NUL.
std::optional<Notice> read_notice(std::string_view text);

// Whether `text` is a batch of requests.
bool is_batch(std::string_view text);
// The heads of a batch, in order (at least one, perhaps empty); fails with
// kMalformed past kMaxBatchRequests.
Result<std::vector<std::string_view>> read_batch(std::string_view text);

// The relay asking for the answer of a batched request still being handled.
struct Collect {
  std::string token;
  std::string id;  // as the request's head wrote it
};
std::optional<Collect> read_collect(std::string_view text);

// One request's item in a batch's answer: its events, then its answer.
std::string batch_item(const std::vector<std::string>& events, std::string_view answer);
// The item of a request the relay answers itself, with `message` (control
// characters in it made blanks); with no message, of one still being
// handled.
std::string batch_item_unanswered(std::string_view message = {});
// The batch's answer.
std::string batch_answer(const std::vector<std::string>& items);

// The pieces beside a request, read on demand: each one once at most.
class Pieces {
 public:
  virtual ~Pieces() = default;
  virtual std::size_t count() const = 0;
  // The piece's text, or nothing when it cannot be read as a string.
  virtual std::optional<std::string> take(std::size_t index) = 0;
};

// Reads an admitted request's body into its payload; `head_bytes` counts
// against the size limit with the pieces.
Result<Payload> read_body(std::string body, Pieces* pieces, std::size_t head_bytes);

// The name as a refusal may quote it: whole, or cut to its first
// kQuotedCommandBytes bytes (at a character boundary) and "...".
std::string quoted_command(std::string_view name);

// The answer text for call `id`.
std::string answer(const Json& id, bool ok, const Json& value);
// The message for event `event`; `payload` is JSON text.
std::string event_message(std::string_view event, std::string_view payload);

// Repairs lone surrogate escapes and measures nesting in one pass over JSON
// text. Nothing is copied when there is nothing to repair.
struct Scan {
  std::size_t depth = 0;  // deepest nesting of arrays and objects seen
  bool repaired = false;  // `text` was changed
};
Scan scan_json(std::string& text, std::size_t depth_limit);

}  // namespace orvane::platform::wire
