// Signed updates through the real web view: this shell is built with the
// test release key of tests/update/keys, and the page's installers are
// signed with the real `minisign` tool, by that key or by one made here.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "tests/e2e/file_text.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

// Hands the test's folder down to the fresh process of a death test.
constexpr char kHandedDownFolder[] = "ORVANE_SIGNED_E2E_FOLDER";
const std::string kKeys = ORVANE_TEST_KEYS_DIR;

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

class SignedUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The toolkit starts, and may start the display's session bus, before
    // the cache folder is this test's: helpers of that bus live on after the
    // test and must not keep a socket in a folder it removes.
    shell();
    if (const char* handed = std::getenv(kHandedDownFolder)) {
      m_folder = handed;
    } else {
      char pattern[] = "/tmp/orvane-signed-e2e-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      m_folder = pattern;
      m_handed_down.emplace(kHandedDownFolder, m_folder);
    }
    m_cache.emplace("XDG_CACHE_HOME", m_folder + "/cache");
    fs::create_directories(m_folder + "/cache");
    marker = m_folder + "/installer-ran";
    installer = "#!/bin/sh\necho ran > " + shell_quoted(marker) + "\n";
  }
  void TearDown() override {
    m_handed_down.reset();
    m_cache.reset();
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
  }

  std::string staged() const {
    return m_folder + "/cache/" + fs::path(profile_cache_folder()).filename().string() +
           "/update/Tool.AppImage";
  }

  // `content` signed by the secret key `key` ("-l": legacy form); answers
  // the signature file's text.
  std::string sign(const std::string& content, const std::string& key, const char* form = "") {
    const std::string file = m_folder + "/published.AppImage";
    write_file(file, content);
    const std::string command = std::string("minisign -S ") + form + " -s " + shell_quoted(key) +
                                " -x " + shell_quoted(file + ".minisig") + " -m " +
                                shell_quoted(file) + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file(file + ".minisig").value_or("");
  }

  void stage_in_page(const std::string& content) {
    load_page(main_window(), page_with_script(""), kPanel);
    JsOutcome begun = invoke(main_window(), "orvane_update_begin",
                             Json{{"filename", "Tool.AppImage"}, {"total", content.size()}});
    ASSERT_TRUE(begun.ok) << begun.value.dump();
    JsOutcome piece = invoke(main_window(), "orvane_update_chunk", Json{{"data", base64(content)}});
    ASSERT_EQ(piece.value, content.size());
  }

  JsOutcome install(const Json& args) {
    return invoke(main_window(), "orvane_update_install", args);
  }

  const std::string& folder() const { return m_folder; }

  std::string marker;
  std::string installer;

 private:
  std::string m_folder;
  std::optional<testing::ScopedEnv> m_handed_down;
  std::optional<testing::ScopedEnv> m_cache;
};

TEST_F(SignedUpdate, EveryWrongSignatureIsRefusedAndNothingStarts) {
  const std::string other = folder() + "/other";
  ASSERT_EQ(std::system(("minisign -G -W -p " + shell_quoted(other + ".pub") + " -s " +
                         shell_quoted(other + ".key") + " > /dev/null")
                            .c_str()),
            0);
  const std::string good = sign(installer, kKeys + "/release-test.key");
  std::string flipped = installer;
  flipped[flipped.size() - 3] ^= 0x20;
  const std::string cases[][2] = {
      {"{}", "missing signature"},
      {Json{{"signature", sign(installer, other + ".key")}}.dump(), "bad signature"},
      {Json{{"signature", good.substr(0, good.size() - 30)}}.dump(), "bad signature"},
      {Json{{"signature", "untrusted comment: x\nnot base64\n"}}.dump(), "bad signature"},
  };
  stage_in_page(installer);
  for (const auto& c : cases) {
    JsOutcome answer = install(Json::parse(c[0]));
    EXPECT_FALSE(answer.ok) << c[0];
    EXPECT_EQ(answer.value, c[1]) << c[0];
  }
  // The right signature, but one byte of the staged installer differs.
  stage_in_page(flipped);
  EXPECT_EQ(install(Json{{"signature", good}}).value, "bad signature");

  spin_for(1200ms);
  EXPECT_FALSE(fs::exists(marker));
  struct stat info;
  ASSERT_EQ(::stat(staged().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST_F(SignedUpdate, InstallerSignedWithTheReleaseKeyStartsAndTheShellEnds) {
  auto install_and_wait = [&](const std::string& signature) {
    stage_in_page(installer);
    JsOutcome answer = install(Json{{"signature", signature}});
    write_file(folder() + "/answer", answer.value.dump());
    if (!answer.ok) std::_Exit(2);
    spin_for(5s);
    std::_Exit(3);
  };
  const char* forms[] = {"", "-l"};
  for (const char* form : forms) {
    SCOPED_TRACE(*form ? "legacy" : "prehashed");
    const std::string signature = sign(installer, kKeys + "/release-test.key", form);
    EXPECT_EXIT(install_and_wait(signature), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(folder() + "/answer"), Json(staged()).dump());
    spin_until([&] { return fs::exists(marker); }, 5s);
    EXPECT_EQ(read_file(marker), "ran\n");
    fs::remove(marker);
  }
}

// A legacy signature is checked over the whole installer, which takes a
// while for a large one: meanwhile the window answers other calls, and a
// second install is refused.
TEST_F(SignedUpdate, WindowAnswersWhileALargeInstallerIsChecked) {
  // Zero bytes, sent as pieces the page makes itself; the publisher's file
  // differs in its last byte, so the check reads everything and then fails.
  constexpr std::size_t kPiece = 6u << 20;  // a multiple of 3: no padding
  constexpr std::size_t kPieces = 40;       // 240 MiB
  std::string published(kPiece * kPieces, '\0');
  published.back() = '\1';
  const std::string signature = sign(published, kKeys + "/release-test.key", "-l");
  published = {};

  load_page(main_window(), page_with_script(""), kPanel);
  const std::string script = R"(
    const host = window.__ORVANE_HOST__;
    const failed = (e) => ({ failed: String(e) });
    const piece = "A".repeat(PIECE / 3 * 4);
    await host.invoke("orvane_update_begin", { filename: "Tool.AppImage", total: PIECE * PIECES });
    for (let i = 0; i < PIECES; ++i) await host.invoke("orvane_update_chunk", { data: piece });
    const started = performance.now();
    let installed = null;
    const first = host.invoke("orvane_update_install", { signature: SIGNATURE })
                      .catch(failed).then((v) => { installed = performance.now(); return v; });
    const second = await host.invoke("orvane_update_install", { signature: SIGNATURE })
                             .catch(failed);
    const asked = performance.now();
    const version = await host.invoke("app:version").catch(failed);
    const versionMs = performance.now() - asked;
    const versionBeforeInstall = installed === null;
    const outcome = await first;
    return { second, version, versionMs, versionBeforeInstall, outcome,
             installMs: installed - started };
  )";
  std::string body = script;
  for (auto [name, value] : {std::pair<std::string, std::string>{"PIECES", std::to_string(kPieces)},
                             {"PIECE", std::to_string(kPiece)},
                             {"SIGNATURE", Json(signature).dump()}}) {
    for (auto at = body.find(name); at != std::string::npos; at = body.find(name, at + 1))
      body.replace(at, name.size(), value);
  }
  JsOutcome run = run_js(main_window(), body);
  ASSERT_TRUE(run.ok) << run.value.dump();
  const Json& r = run.value;
  std::printf("install answered after %.0f ms; app:version after %.1f ms\n",
              r["installMs"].get<double>(), r["versionMs"].get<double>());
  EXPECT_EQ(r["second"], Json({{"failed", "installer already started"}}));
  EXPECT_EQ(r["version"], "1.0.0");
  EXPECT_EQ(r["outcome"], Json({{"failed", "bad signature"}}));
  // Answered while the check was still running, and promptly.
  EXPECT_TRUE(r["versionBeforeInstall"].get<bool>());
  EXPECT_LT(r["versionMs"].get<double>(), 300.0);
  // Given back: the same download installs again (and is checked again).
  EXPECT_EQ(install(Json{{"signature", signature}}).value, "bad signature");
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace orvane::e2e
