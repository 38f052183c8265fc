#include "update/signature.h"

#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/process/process.h"

namespace orvane::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kReadBlock = 1 << 20;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict base64 with padding, the way the tool writes it; `out` must be
// filled exactly.
template <std::size_t N>
bool decode_exact(std::string_view text, std::array<std::uint8_t, N>& out) {
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  return length == N && end == text.data() + text.size();
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

struct ParsedSignature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string_view trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Four lines, each ended by a line feed (the last one may lack it; a
// carriage return before it is allowed), and nothing after them.
std::optional<ParsedSignature> parse_signature_file(std::string_view text) {
  std::string_view lines[4];
  for (auto& line : lines) {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  if (!trim(text).empty()) return std::nullopt;
  if (!lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 2 + 8 + 64> packed;
  ParsedSignature parsed;
  if (!decode_exact(lines[1], packed) || !decode_exact(lines[3], parsed.global_signature)) {
    return std::nullopt;
  }
  if (packed[0] != 'E' || (packed[1] != 'd' && packed[1] != 'D')) return std::nullopt;
  parsed.prehashed = packed[1] == 'D';
  std::memcpy(parsed.key_id.data(), packed.data() + 2, 8);
  std::memcpy(parsed.signature.data(), packed.data() + 10, 64);
  parsed.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  return parsed;
}

// Hands the file's first `size` bytes, from offset 0, to `take` in blocks.
template <class Take>
Result<void> read_file(int fd, std::uint64_t size, Take&& take) {
  std::vector<std::uint8_t> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadBlock)));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kReadBlock));
    const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(platform::os_error_text(errno));
    }
    if (got == 0) return fail("incomplete download");
    take(block.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  return {};
}

// A read-only view of the first bytes of an open file, unmapped with it.
class MappedFile {
 public:
  MappedFile(void* address, std::size_t length) : m_address(address), m_length(length) {}
  MappedFile(MappedFile&& other) noexcept
      : m_address(std::exchange(other.m_address, nullptr)), m_length(other.m_length) {}
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (m_address) ::munmap(m_address, m_length);
  }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(m_address); }

 private:
  void* m_address;
  std::size_t m_length;
};

// Maps the first `size` bytes of `fd` when the file holds them. The file
// could still be cut short by another program while mapped, which would end
// this process; only the user's own programs can reach the staging folder,
// and those can end it anyway.
Result<MappedFile> map_file(int fd, std::uint64_t size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(platform::os_error_text(errno));
  if (static_cast<std::uint64_t>(info.st_size) < size) return fail("incomplete download");
  if (size > std::numeric_limits<std::size_t>::max()) return fail(std::string(kBadSignature));
  // The system maps nothing of length 0, and no bytes need no view.
  if (size == 0) return MappedFile(nullptr, 0);
  void* address = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return fail(platform::os_error_text(errno));
  return MappedFile(address, static_cast<std::size_t>(size));
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view line) {
  line = trim(line);
  std::array<std::uint8_t, 2 + 8 + 32> packed;
  if (!decode_exact(line, packed)) {
    return fail("not the base64 text of 42 bytes (the second line of a minisign .pub file)");
  }
  if (packed[0] != 'E' || packed[1] != 'd')
    return fail("not an Ed25519 key (it must begin \"RW\")");
  PublicKey key;
  std::memcpy(key.key_id.data(), packed.data() + 2, 8);
  std::memcpy(key.key.data(), packed.data() + 10, 32);
  return key;
}

Result<std::optional<PublicKey>> release_key_from(std::string_view line) {
  if (trim(line).empty()) return std::optional<PublicKey>();
  return std::optional<PublicKey>(ORVANE_TRY(parse_public_key(line)));
}

Result<void> verify_file_signature(const PublicKey& key, std::string_view signature_file, int fd,
                                   std::uint64_t size, const Digest* known) {
  if (!sodium_ready()) return fail(std::string(kBadSignature));
  const auto parsed = parse_signature_file(signature_file);
  if (!parsed || parsed->key_id != key.key_id) return fail(std::string(kBadSignature));

  bool valid = false;
  if (parsed->prehashed) {
    Digest digest;
    if (known) {
      digest = *known;
    } else {
      StagedDigest hash;
      ORVANE_TRY(read_file(fd, size, [&](const std::uint8_t* data, std::size_t length) {
        hash.update(data, length);
      }));
      digest = hash.value();
    }
    valid = crypto_sign_verify_detached(parsed->signature.data(), digest.data(), digest.size(),
                                        key.key.data()) == 0;
  } else {
    // The legacy form signs the file itself, which Ed25519 needs whole: the
    // file is mapped rather than copied, so it costs no memory of its own.
    const auto mapped = ORVANE_TRY(map_file(fd, size));
    valid = crypto_sign_verify_detached(parsed->signature.data(), mapped.data(), size,
                                        key.key.data()) == 0;
  }
  if (!valid) return fail(std::string(kBadSignature));

  std::vector<std::uint8_t> global(parsed->signature.begin(), parsed->signature.end());
  global.insert(global.end(), parsed->trusted_comment.begin(), parsed->trusted_comment.end());
  if (crypto_sign_verify_detached(parsed->global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail(std::string(kBadSignature));
  }
  return {};
}

}  // namespace orvane::update
