// What a release signature costs at install: a 256 MiB installer (size by
// --mib) staged through the real begin and chunk steps, then installed with
// a prehashed and with a legacy signature, timed from the install call to
// its answer; and the verifier alone on the same file. Prints one JSON
// object of median milliseconds.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "platform/channel/command.h"
#include "update/base64.h"
#include "update/download.h"
#include "update/download_slot.h"
#include "update/signature.h"
#include "update/staging.h"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

// Stands in for the application that the chunk and install steps are handed. Events and exit
// requests are dropped, so neither adds work to a timed call, and the state registry is a real
// one.
class QuietApp final : public platform::AppHandle {
 public:
  void emit(std::string_view, const platform::Json&) override {}
  void request_exit(int) override {}
  platform::StateRegistry& state() override { return m_state; }

 private:
  platform::StateRegistry m_state;
};

// The length libsodium gives for the encoded text includes the closing NUL, so the string is cut
// back to its text afterwards. Three bytes, for instance, reserve five characters and leave four.
std::string to_base64(const std::uint8_t* data, std::size_t size) {
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A publisher's key pair, and signature files in the tool's format.
struct Signer {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk;
  std::array<std::uint8_t, 8> id;

  Signer() {
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());
  }
  update::PublicKey public_key() const {
    update::PublicKey key;
    key.key_id = id;
    key.key = pk;
    return key;
  }
  // Builds the four lines of a signature file: a comment, the packed signature, the trusted
  // comment, and a second signature that binds that comment to the first.
  std::string sign(const std::vector<std::uint8_t>& content, bool prehashed) const {
    std::array<std::uint8_t, 64> digest;
    const std::uint8_t* message = content.data();
    std::size_t length = content.size();
    if (prehashed) {
      // The prehashed form signs a 64-byte BLAKE2b digest of the content, the legacy form the
      // content itself. The second letter of the packed block tells a reader which one was signed.
      crypto_generichash(digest.data(), digest.size(), content.data(), content.size(), nullptr, 0);
      message = digest.data();
      length = digest.size();
    }
    // Two algorithm letters, the 8-byte key id and the 64-byte signature make 74 bytes, so the
    // signature starts at offset 10.
    std::array<std::uint8_t, 74> packed;
    packed[0] = 'E';
    packed[1] = prehashed ? 'D' : 'd';
    std::memcpy(packed.data() + 2, id.data(), 8);
    crypto_sign_detached(packed.data() + 10, nullptr, message, length, sk.data());
    const std::string comment = "timestamp:0\tfile:bench.deb";
    // The second signature covers the 64 signature bytes and then the comment's text, without the
    // letters, the key id or the "trusted comment: " label.
    std::vector<std::uint8_t> global(packed.begin() + 10, packed.end());
    global.insert(global.end(), comment.begin(), comment.end());
    std::array<std::uint8_t, 64> global_sig;
    crypto_sign_detached(global_sig.data(), nullptr, global.data(), global.size(), sk.data());
    return "untrusted comment: bench\n" + to_base64(packed.data(), packed.size()) +
           "\ntrusted comment: " + comment + "\n" + to_base64(global_sig.data(), 64) + "\n";
  }
};

// Takes a copy, so sorting leaves the caller's order alone. With an even count the upper of the
// two middle values is returned: index 2 of four.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mib = 256;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mib=", 6) == 0) mib = std::strtoul(argv[i] + 6, nullptr, 10);
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::atoi(argv[i] + 7);
  }
  // Has to come before the key pair and the random id are made. A result of 1 means the library
  // was already initialised, so only a negative one is a failure.
  if (sodium_init() < 0) return 1;
  const std::size_t size = mib << 20;

  // A private cache folder, and an opener that does nothing, first on PATH.
  char pattern[] = "/tmp/orvane-verify-bench-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the pattern is a writable array and is copied
  // into `root` only afterwards.
  if (!mkdtemp(pattern)) return 1;
  const std::string root = pattern;
  std::filesystem::create_directories(root + "/bin");
  // The unnamed stream closes at the end of this statement, so the script is fully written before
  // its mode is changed.
  std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\nexit 0\n";
  ::chmod((root + "/bin/xdg-open").c_str(), 0755);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);

  std::vector<std::uint8_t> content(size);
  // The fixed seed gives the same content on every start. The size is a whole number of MiB, so
  // steps of eight bytes leave no tail.
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = random();
    std::memcpy(content.data() + i, &v, 8);
  }
  const Signer signer;
  // Index 0 is prehashed and index 1 legacy, here and in the two arrays of timings.
  const std::string signatures[2] = {signer.sign(content, true), signer.sign(content, false)};

  // Staged once per run through the real steps, in 3 MiB pieces.
  auto stage = [&](update::DownloadSlot& slot, QuietApp& app) {
    if (!update::begin_download(slot, "bench.deb", size)) std::exit(1);
    // A multiple of three bytes, so a full piece encodes without padding. At 256 MiB that makes 85
    // full pieces and a last one of 1 MiB.
    constexpr std::size_t piece = 3 << 20;
    for (std::size_t at = 0; at < size; at += piece) {
      const std::size_t n = std::min(piece, size - at);
      if (!update::append_chunk(slot, app, to_base64(content.data() + at, n))) std::exit(1);
    }
  };

  std::vector<double> install_ms[2], verify_ms[2];
  for (int run = 0; run < runs; ++run) {
    // The two forms take turns within a run, so a slow spell of the machine is shared between
    // them. Each starts from a new app and slot.
    for (int form = 0; form < 2; ++form) {
      QuietApp app;
      update::DownloadSlot slot("verify-bench", signer.public_key());
      stage(slot, app);
      // The clock starts after staging, so decoding and writing the pieces are not counted.
      const auto start = Clock::now();
      auto answer = update::install_download(slot, app, signatures[form]);
      install_ms[form].push_back(ms_since(start));
      if (!answer) {
        std::fprintf(stderr, "install failed: %s\n", answer.error().c_str());
        return 1;
      }
      // The answer is used as the path of the installed file, which is opened before the second
      // clock starts.
      const UniqueFd fd(::open(answer->c_str(), O_RDONLY | O_CLOEXEC));
      const auto verify_start = Clock::now();
      auto verified =
          update::verify_file_signature(signer.public_key(), signatures[form], fd.get(), size);
      verify_ms[form].push_back(ms_since(verify_start));
      if (!verified) return 1;
    }
  }
  std::filesystem::remove_all(root);
  std::printf(
      "{\"mib\": %zu, \"install_prehashed_ms\": %.1f, \"install_legacy_ms\": %.1f, "
      "\"verify_prehashed_ms\": %.1f, \"verify_legacy_ms\": %.1f}\n",
      mib, median(install_ms[0]), median(install_ms[1]), median(verify_ms[0]),
      median(verify_ms[1]));
  return 0;
}
