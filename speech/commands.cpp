#include "speech/commands.h"

#include <utility>

#include "speech/queue.h"
#include "speech/tts.h"

namespace orvane::speech {

using platform::AppHandle;
using platform::Args;
using platform::ArgType;
using platform::CommandRow;
using platform::Param;
using platform::Presence;
using platform::Responder;

namespace {

// One queue per application, made on first use on the main thread and
// ended with the application, so no speech work outlives the windows whose
// pages are waiting for it.
SpeechQueue& queue_of(AppHandle& app, const std::shared_ptr<SpeechEngine>& engine,
                      const std::shared_ptr<AvailabilityCache>& cache) {
  auto queue = app.state().get<SpeechQueue>();
  if (!queue) {
    app.state().manage(std::make_shared<SpeechQueue>(engine, cache));
    queue = app.state().get<SpeechQueue>();
  }
  // The registry keeps it for the application's life.
  return *queue;
}

}  // namespace

std::vector<CommandRow> speech_commands() {
  return speech_commands(std::make_shared<ProcessSpeechEngine>(), process_availability_cache());
}

std::vector<CommandRow> speech_commands(std::shared_ptr<SpeechEngine> engine,
                                        std::shared_ptr<AvailabilityCache> cache) {
  std::vector<CommandRow> rows;

  rows.push_back(
      CommandRow{.name = "tts_available",
                 .deferred = [engine, cache](const Args&, AppHandle& app, Responder& responder) {
                   queue_of(app, engine, cache).available(std::move(responder));
                 }});

  rows.push_back(CommandRow{
      .name = "tts_speak",
      .args =
          {
              Param{"text", ArgType::String, Presence::Required},
              // No fallback: without a language the engine keeps its own.
              Param{"lang", ArgType::String, Presence::Optional},
              Param{"rate", ArgType::F32, Presence::Optional, 1.0f},
          },
      .deferred = [engine, cache](const Args& args, AppHandle& app, Responder& responder) {
        auto speech = prepare_speech(
            SpeakRequest{args.string("text"), args.optional_string("lang"), args.f32("rate")});
        if (!speech) {
          responder.reject(speech.error());
          return;
        }
        queue_of(app, engine, cache).speak(std::move(speech).value(), std::move(responder));
      }});

  rows.push_back(
      CommandRow{.name = "tts_stop",
                 .deferred = [engine, cache](const Args&, AppHandle& app, Responder& responder) {
                   queue_of(app, engine, cache).stop(std::move(responder));
                 }});

  return rows;
}

}  // namespace orvane::speech
