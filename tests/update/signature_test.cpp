// Signed installers, against signatures made by the real `minisign` tool:
// a key pair made in the test's folder, installers signed in the prehashed
// and the legacy form, and every way a signature can be wrong.
#include "update/signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "base/unique_fd.h"
#include "tests/update/base64_reference.h"
#include "tests/update/update_fixture.h"
#include "update/commands.h"

namespace orvane::update {
namespace {

using namespace std::chrono_literals;
using platform::Json;
using testing::encode_base64;

// Runs a shell command line and tells whether it succeeded.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

class Signed : public testing::UpdateFixture {
 protected:
  using Answer = testing::Answer;

  // The base64 line of a public key file.
  static std::string key_line(const std::string& pub_file) {
    std::istringstream in(read_file(pub_file));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("RW", 0) == 0) return line;
    }
    return "";
  }

  void SetUp() override {
    UpdateFixture::SetUp();
    m_keys = root() + "/keys";
    ASSERT_EQ(::mkdir(m_keys.c_str(), 0700), 0);
    for (const char* name : {"release", "other"}) {
      ASSERT_TRUE(run("minisign -G -W -p " + shell_quoted(m_keys + "/" + name + ".pub") + " -s " +
                      shell_quoted(m_keys + "/" + name + ".key") + " > /dev/null"));
    }
    auto key = parse_public_key(key_line(m_keys + "/release.pub"));
    ASSERT_TRUE(key) << key.error();
    m_key = *key;
    fresh_app();
    signed_table.add(update_commands(true));
    m_marker = root() + "/installer-ran";
    m_installer = "#!/bin/sh\necho ran > " + shell_quoted(m_marker) + "\n";
  }

  // An application whose slot carries the release key and has started no
  // installer yet.
  void fresh_app() {
    signed_app = std::make_unique<testing::FakeApp>();
    signed_app->state().emplace<DownloadSlot>(testing::kProgramFolder, m_key);
  }

  // Signs `file` with the key `name`; `legacy` for the form over the file
  // itself. Answers the signature file's text.
  std::string sign(const std::string& file, const char* name = "release", bool legacy = false) {
    const std::string signature = file + ".minisig";
    EXPECT_TRUE(run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                    shell_quoted(m_keys + "/" + name + ".key") + " -x " + shell_quoted(signature) +
                    " -t 'release 2.0' -m " + shell_quoted(file) + " > /dev/null"));
    return read_file(signature);
  }

  // The installer as the publisher has it, outside the staging folder.
  std::string published(const std::string& content) {
    const std::string file = root() + "/published.AppImage";
    write_file(file, content);
    return file;
  }

  Answer stage(const std::string& content) {
    const Json begin = {{"filename", "Tool.AppImage"}, {"total", content.size()}};
    EXPECT_TRUE(invoke(signed_table, *signed_app, "orvane_update_begin", begin).ok);
    return invoke(signed_table, *signed_app, "orvane_update_chunk",
                  Json{{"data", encode_base64(content)}});
  }

  // Install answers from the thread that checks the signature: waits for
  // that answer.
  Answer install(const Json& args) {
    auto sent = std::make_shared<std::promise<Answer>>();
    auto answer = sent->get_future();
    start_install(args, sent);
    if (answer.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "install gave no answer";
      return Answer{};
    }
    return answer.get();
  }
  // Starts an install whose answer fulfils `sent`; tells whether the
  // handler returned before answering.
  bool start_install(const Json& args, std::shared_ptr<std::promise<Answer>> sent) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    platform::Invocation invocation{
        "orvane_update_install", args, *signed_app,
        platform::Responder([sent, answered](bool ok, const Json& value) {
          answered->store(true);
          Answer answer;
          answer.claimed = true;
          answer.answers = 1;
          answer.ok = ok;
          answer.value = value;
          sent->set_value(answer);
        })};
    EXPECT_TRUE(signed_table.handle(invocation));
    return !answered->load();
  }

  bool installer_ran() {
    for (auto deadline = std::chrono::steady_clock::now() + 3s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
      if (exists(m_marker)) return true;
    }
    return false;
  }

  std::unique_ptr<testing::FakeApp> signed_app;
  platform::CommandTable signed_table;
  PublicKey m_key;
  std::string m_keys;
  std::string m_marker;
  std::string m_installer;
};

TEST_F(Signed, VerifierAcceptsBothFormsAndRefusesEveryAlteration) {
  const std::string file = published(m_installer);
  const std::string hashed = sign(file);
  const std::string legacy = sign(file, "release", true);
  const std::string foreign = sign(file, "other");
  ASSERT_NE(hashed.find("\ntrusted comment: release 2.0\n"), std::string::npos) << hashed;

  // Line 2 carries the algorithm, key id and signature; line 4 signs the
  // trusted comment.
  auto edit_line = [](std::string text, int line, const std::function<void(std::string&)>& edit) {
    std::size_t at = 0;
    for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
    std::string part = text.substr(at, text.find('\n', at) - at);
    const std::size_t length = part.size();
    edit(part);
    return text.replace(at, length, part);
  };
  auto flip_char = [](std::size_t index) {
    return [index](std::string& line) { line[index] = line[index] == 'A' ? 'B' : 'A'; };
  };
  const struct {
    const char* what;
    std::string signature;
    std::string content;
    bool valid;
  } cases[] = {
      {"prehashed", hashed, m_installer, true},
      {"legacy", legacy, m_installer, true},
      {"CRLF line ends", edit_line(hashed, 0, [](std::string& l) { l += '\r'; }), m_installer,
       true},
      {"one byte of the installer flipped", hashed,
       m_installer.substr(0, 20) + "X" + m_installer.substr(21), false},
      {"legacy, one byte flipped", legacy, m_installer.substr(0, 20) + "X" + m_installer.substr(21),
       false},
      {"installer one byte longer", hashed, m_installer + "\n", false},
      {"another key", foreign, m_installer, false},
      {"truncated after two lines", hashed.substr(0, hashed.find('\n', hashed.find('\n') + 1) + 1),
       m_installer, false},
      {"truncated in the global signature", hashed.substr(0, hashed.size() - 10), m_installer,
       false},
      {"empty", "", m_installer, false},
      {"signature garbled", edit_line(hashed, 1, flip_char(40)), m_installer, false},
      {"signature not base64", edit_line(hashed, 1, [](std::string& l) { l[30] = '*'; }),
       m_installer, false},
      {"key id changed", edit_line(hashed, 1, flip_char(5)), m_installer, false},
      {"trusted comment changed", edit_line(hashed, 2, [](std::string& l) { l.back() = '1'; }),
       m_installer, false},
      {"global signature garbled", edit_line(hashed, 3, flip_char(10)), m_installer, false},
      {"untrusted comment line missing", hashed.substr(hashed.find('\n') + 1), m_installer, false},
      // "V" as the second character makes the second byte 0x5?, neither
      // "d" nor "D".
      {"algorithm unknown", edit_line(hashed, 1, [](std::string& l) { l[1] = 'V'; }), m_installer,
       false},
      {"prehashed signature called legacy",
       edit_line(hashed, 1, [](std::string& l) { l[1] = 'W'; }), m_installer, false},
      {"text after the signature", hashed + "more\n", m_installer, false},
  };
  for (const auto& c : cases) {
    const std::string path = root() + "/candidate";
    write_file(path, c.content);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    auto verified = verify_file_signature(m_key, c.signature, fd.get(), c.content.size());
    EXPECT_EQ(verified.ok(), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(verified.ok() ? "" : verified.error(), "bad signature") << c.what;
    }
  }

  // The bytes are read from the descriptor: fewer than announced is not a
  // signature matter.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  auto short_read = verify_file_signature(m_key, hashed, fd.get(), m_installer.size() + 1);
  ASSERT_FALSE(short_read.ok());
  EXPECT_EQ(short_read.error(), "incomplete download");
}

// The legacy form is checked as the file is read, in blocks: a file of
// several blocks and a part of one, and a change in any of them.
TEST_F(Signed, LegacySignatureOverAFileOfManyBlocks) {
  std::string content;
  for (std::size_t i = 0; content.size() < (3u << 20) + 12345; ++i)
    content += std::to_string(i * 7919) + ' ';
  const std::string file = published(content);
  const std::string legacy = sign(file, "release", true);
  const struct {
    const char* what;
    std::size_t flipped;  // npos: none
    bool valid;
  } cases[] = {
      {"as signed", std::string::npos, true},
      {"first byte", 0, false},
      {"last byte of the first block", (1u << 20) - 1, false},
      {"last byte", content.size() - 1, false},
  };
  for (const auto& c : cases) {
    std::string candidate = content;
    if (c.flipped != std::string::npos) candidate[c.flipped] ^= 1;
    const std::string path = root() + "/candidate";
    write_file(path, candidate);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    auto verified = verify_file_signature(m_key, legacy, fd.get(), candidate.size());
    EXPECT_EQ(verified.ok(), c.valid) << c.what << (verified ? "" : ": " + verified.error());
  }
}

// Another program of the user's may cut the staged file short while the
// legacy check reads it: the check then fails, and the shell goes on (a
// mapped file would have ended it with SIGBUS). The file is sparse and far
// larger than can be hashed before it is cut.
TEST_F(Signed, FileCutShortDuringTheLegacyCheckIsAnErrorNotASignal) {
  const std::string legacy = sign(published(m_installer), "release", true);
  const std::string path = root() + "/huge";
  const std::uint64_t size = std::uint64_t{4} << 30;
  {
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(out.valid());
    ASSERT_EQ(::ftruncate(out.get(), static_cast<off_t>(size)), 0);
  }
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  std::thread cutter([&] {
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  });
  auto verified = verify_file_signature(m_key, legacy, fd.get(), size);
  cutter.join();
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error(), "incomplete download");
}

TEST_F(Signed, GoodSignatureStartsTheInstaller) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    fresh_app();
    ::unlink(m_marker.c_str());
    const std::string signature = sign(published(m_installer), "release", legacy);
    ASSERT_TRUE(stage(m_installer).ok);
    auto answer = install(Json{{"signature", signature}});
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, Json(staged("Tool.AppImage")));
    EXPECT_TRUE(installer_ran());
    EXPECT_TRUE(signed_app->wait_for_exit_request(5s));
  }
}

TEST_F(Signed, RefusedSignaturesStartNothingAndLeaveTheDownloadAsItWas) {
  const std::string file = published(m_installer);
  const std::string good = sign(file);
  const std::string foreign = sign(file, "other");
  std::string garbled = good;
  garbled[garbled.find('\n') + 20] ^= 0x01;
  const struct {
    const char* what;
    Json args;
    const char* answer;
  } cases[] = {
      {"no signature", Json::object(), "missing signature"},
      {"null signature", Json{{"signature", nullptr}}, "missing signature"},
      {"another key", Json{{"signature", foreign}}, "bad signature"},
      {"truncated", Json{{"signature", good.substr(0, good.size() / 2)}}, "bad signature"},
      {"garbled", Json{{"signature", garbled}}, "bad signature"},
  };
  // The staged file differs from the published one in one byte.
  std::string tampered = m_installer;
  tampered[tampered.size() - 2] = 'X';
  ASSERT_TRUE(stage(tampered).ok);
  EXPECT_EQ(install(Json{{"signature", good}}).value, Json("bad signature"));
  for (const auto& c : cases) {
    EXPECT_EQ(install(c.args).value, Json(c.answer)) << c.what;
  }
  // Nothing was made executable, nothing ran, the shell stays.
  EXPECT_EQ(mode_of(staged("Tool.AppImage")) & 0111, 0u);
  EXPECT_FALSE(installer_ran());
  EXPECT_TRUE(signed_app->exit_requests().empty());

  // The slot is as it was: the right bytes under the same name install.
  ASSERT_TRUE(stage(m_installer).ok);
  for (const auto& c : cases) EXPECT_EQ(install(c.args).value, Json(c.answer)) << c.what;
  auto answer = install(Json{{"signature", good}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(installer_ran());
}

// The hash built while the pieces arrived stands for the file only while
// nothing else wrote to it; a change at any time before install is seen.
TEST_F(Signed, StagedFileChangedBesidesTheAppendsIsCheckedAsItIsNow) {
  const std::string signature = sign(published(m_installer));
  const std::size_t half = m_installer.size() / 2;
  auto overwrite = [&](std::size_t at, char byte) {
    // Past the file system's clock step, so that the change time moves.
    std::this_thread::sleep_for(50ms);
    UniqueFd fd(::open(staged("Tool.AppImage").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::pwrite(fd.get(), &byte, 1, static_cast<off_t>(at)), 1);
  };
  auto stage_in_two = [&](const std::function<void()>& between,
                          const std::function<void()>& after) {
    const Json begin = {{"filename", "Tool.AppImage"}, {"total", m_installer.size()}};
    ASSERT_TRUE(invoke(signed_table, *signed_app, "orvane_update_begin", begin).ok);
    auto append = [&](const std::string& piece) {
      const Json data = {{"data", encode_base64(piece)}};
      ASSERT_TRUE(invoke(signed_table, *signed_app, "orvane_update_chunk", data).ok);
    };
    append(m_installer.substr(0, half));
    if (between) between();
    append(m_installer.substr(half));
    if (after) after();
  };
  const struct {
    const char* what;
    std::function<void()> between;  // after the first piece
    std::function<void()> after;    // after the last piece
  } cases[] = {
      {"one byte changed after the last piece", nullptr, [&] { overwrite(2, 'X'); }},
      {"one byte changed between the pieces", [&] { overwrite(2, 'X'); }, nullptr},
  };
  for (const auto& c : cases) {
    stage_in_two(c.between, c.after);
    EXPECT_EQ(install(Json{{"signature", signature}}).value, Json("bad signature")) << c.what;
  }
  // Changed and changed back: the file is what was signed, and is read.
  stage_in_two([&] { overwrite(2, 'X'), overwrite(2, m_installer[2]); }, nullptr);
  auto answer = install(Json{{"signature", signature}});
  EXPECT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(installer_ran());
}

// A legacy signature is checked over the whole file, which takes long for a
// large installer: the handler returns at once, and until the check decides
// the download is held, so nothing can change what is being checked.
TEST_F(Signed, LongSignatureCheckHoldsTheDownloadAndAnswersLater) {
  std::string large(64u << 20, '\0');
  for (std::size_t at = 0; at < large.size(); at += 4096) large[at] = static_cast<char>(at >> 12);
  large.replace(0, m_installer.size(), m_installer);
  for (bool good : {false, true}) {
    SCOPED_TRACE(good ? "good signature" : "bad signature");
    std::string published_bytes = large;
    if (!good) published_bytes.back() = 'X';
    const std::string signature = sign(published(published_bytes), "release", true);
    ASSERT_TRUE(stage(large).ok);

    auto sent = std::make_shared<std::promise<Answer>>();
    auto first = sent->get_future();
    ASSERT_TRUE(start_install(Json{{"signature", signature}}, sent));
    const Json begin = {{"filename", "Other.AppImage"}, {"total", 1}};
    EXPECT_EQ(install(Json{{"signature", signature}}).value, Json("installer already started"));
    EXPECT_EQ(invoke(signed_table, *signed_app, "orvane_update_chunk",
                     Json{{"data", encode_base64("more")}})
                  .value,
              Json("installer already started"));
    EXPECT_EQ(invoke(signed_table, *signed_app, "orvane_update_begin", begin).value,
              Json("installer already started"));
    // The refusals came while the check was still under way.
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);

    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    const Answer answer = first.get();
    if (good) {
      ASSERT_TRUE(answer.ok) << answer.value.dump();
      EXPECT_EQ(answer.value, Json(staged("Tool.AppImage")));
      EXPECT_TRUE(installer_ran());
      EXPECT_TRUE(signed_app->wait_for_exit_request(5s));
    } else {
      EXPECT_EQ(answer.value, Json("bad signature"));
      EXPECT_FALSE(installer_ran());
      // The slot is given back: a new download begins.
      EXPECT_TRUE(invoke(signed_table, *signed_app, "orvane_update_begin", begin).ok);
    }
  }
}

TEST_F(Signed, BuildWithoutAKeyIgnoresTheArgumentAndStartsTheUnsignedInstaller) {
  const Json begin = {{"filename", "Tool.AppImage"}, {"total", m_installer.size()}};
  ASSERT_TRUE(call("orvane_update_begin", begin.dump()).ok);
  ASSERT_TRUE(chunk(encode_base64(m_installer)).ok);
  auto answer = call("orvane_update_install", R"({"signature":5})");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_TRUE(installer_ran());
}

TEST(PublicKeyLine, OnlyTheBase64LineOfAnEd25519KeyIsTaken) {
  const std::string good = "RWSWPm1xJDDPBnWD56rE654TYDgUVGFehboClcbi0jfxaPyViDGZSisp";
  const struct {
    std::string line;
    bool valid;
  } cases[] = {
      {good, true},
      {"  " + good + "\n", true},
      {good.substr(0, 55), false},
      {good + "A", false},
      {good + "====", false},
      {"RU" + good.substr(2), false},  // not "Ed"
      {good.substr(0, 10) + "-" + good.substr(11), false},
      {"untrusted comment: minisign public key 6CF3024716D3E96", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto key = parse_public_key(c.line);
    EXPECT_EQ(key.ok(), c.valid) << c.line;
  }
  auto key = parse_public_key(good);
  ASSERT_TRUE(key);
  // Bytes 2..9 of the decoded line are the key id, which minisign prints
  // (as a little-endian number) in the key's comment.
  EXPECT_EQ(key->key_id[0], 0x96);
  EXPECT_EQ(key->key_id[7], 0x06);
  auto none = release_key_from("  ");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(release_key_from("RWxyz").ok());
}

}  // namespace
}  // namespace orvane::update
