#pragma once
// A speech engine that runs nothing and keeps, in order, what was asked of it.
#include <optional>
#include <string>
#include <vector>

#include "speech/engine.h"

namespace orvane::speech::testing {

struct EngineCall {
  enum class Kind { Probe, Cancel, Utterance };
  Kind kind;
  std::vector<std::string> argv;  // empty for a probe

  bool operator==(const EngineCall&) const = default;
};

inline EngineCall probe_call() { return {EngineCall::Kind::Probe, {}}; }
inline EngineCall cancel_call() { return {EngineCall::Kind::Cancel, {"spd-say", "-C"}}; }
inline EngineCall utterance_call(std::vector<std::string> argv) {
  return {EngineCall::Kind::Utterance, std::move(argv)};
}

class FakeSpeechEngine final : public SpeechEngine {
 public:
  bool installed = true;
  // When set, utterances fail to start with this text.
  std::optional<std::string> start_failure;
  std::vector<EngineCall> calls;

  std::optional<std::string> find_speech_engine() override {
    calls.push_back(probe_call());
    if (!installed) return std::nullopt;
    return std::string(kEngineProgram);
  }
  void run_cancel(const std::vector<std::string>& argv) override {
    calls.push_back({EngineCall::Kind::Cancel, argv});
  }
  Result<void> start_utterance(const std::vector<std::string>& argv) override {
    calls.push_back(utterance_call(argv));
    if (start_failure) return fail(*start_failure);
    return {};
  }
};

}  // namespace orvane::speech::testing
