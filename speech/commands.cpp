#include "speech/commands.h"

#include <utility>

#include "speech/tts.h"

namespace orvane::speech {

using platform::Args;
using platform::ArgSpec;
using platform::ArgType;
using platform::CommandResult;
using platform::CommandRow;
using platform::Json;
using platform::Presence;

std::vector<CommandRow> speech_commands() {
  return speech_commands(std::make_shared<ProcessSpeechEngine>(), process_availability_cache());
}

std::vector<CommandRow> speech_commands(std::shared_ptr<SpeechEngine> engine,
                                        std::shared_ptr<AvailabilityCache> cache) {
  std::vector<CommandRow> rows;

  rows.push_back(CommandRow{
      "tts_available", {}, [engine, cache](const Args&, platform::AppHandle&) -> CommandResult {
        return Json(cache->available(*engine));
      }});

  rows.push_back(CommandRow{
      "tts_speak",
      {
          ArgSpec{"text", ArgType::String, Presence::Required},
          // No fallback: without a language the engine keeps its own.
          ArgSpec{"lang", ArgType::String, Presence::Optional},
          ArgSpec{"rate", ArgType::F32, Presence::Optional, 1.0f},
      },
      [engine](const Args& args, platform::AppHandle&) -> CommandResult {
        SpeakRequest request{args.string("text"), args.optional_string("lang"), args.f32("rate")};
        if (auto spoken = tts_speak(*engine, request); !spoken) return fail(spoken.error());
        return Json(nullptr);
      }});

  rows.push_back(
      CommandRow{"tts_stop", {}, [engine](const Args&, platform::AppHandle&) -> CommandResult {
                   tts_stop(*engine);
                   return Json(nullptr);
                 }});

  return rows;
}

}  // namespace orvane::speech
