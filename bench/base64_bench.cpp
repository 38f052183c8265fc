// The lenient base64 decoder alone, beside memcpy of the same bytes. Bytes
// per second count the installer bytes produced (the decoder's output).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/update/base64_reference.h"
#include "update/base64.h"

namespace {

using orvane::testing::encode_base64;

std::vector<std::uint8_t> random_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937 random(42);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Decodes `text` over and over; bytes per second count the bytes one decode
// produces.
void decode_repeatedly(benchmark::State& state, const std::string& text) {
  std::vector<std::uint8_t> out(orvane::update::base64_decode_capacity(text.size()));
  const auto produced = orvane::update::decode_base64_into(text, out.data());
  if (!produced) {
    state.SkipWithError("the input is not base64");
    return;
  }
  for (auto _ : state) {
    auto decoded = orvane::update::decode_base64_into(text, out.data());
    benchmark::DoNotOptimize(decoded);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(*produced));
}

void BM_Base64Decode(benchmark::State& state) {
  decode_repeatedly(state, encode_base64(random_bytes(static_cast<std::size_t>(state.range(0)))));
}

// A piece as the page sends it in practice: base64 with a line break every
// 76 characters, which the decoder skips.
void BM_Base64DecodeWrapped(benchmark::State& state) {
  const std::string plain = encode_base64(random_bytes(static_cast<std::size_t>(state.range(0))));
  std::string text;
  for (std::size_t i = 0; i < plain.size(); i += 76) text += plain.substr(i, 76) + "\n";
  decode_repeatedly(state, text);
}

void BM_Memcpy(benchmark::State& state) {
  const auto bytes = random_bytes(static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_Base64Decode)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);
BENCHMARK(BM_Base64DecodeWrapped)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);

BENCHMARK_MAIN();
