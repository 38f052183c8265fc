// The installer download through the real web view, the real permission
// check and the real command dispatch: a page on the panel's origin streams
// an installer in base64 pieces, hears its progress, and has it started,
// after which the shell ends.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/e2e/file_text.h"
#include "tests/e2e/harness.h"

namespace orvane::e2e {
namespace {

namespace fs = std::filesystem;

// Hands a test's temporary folder down to the re-run of the same test in the
// fresh process of a death test, which must use the very same folder.
constexpr char kHandedDownFolder[] = "ORVANE_UPDATE_E2E_TMPDIR";

JsOutcome begin(const Json& args) { return invoke(main_window(), "orvane_update_begin", args); }
JsOutcome begin(const std::string& name, std::uint64_t total) {
  return begin(Json{{"filename", name}, {"total", total}});
}
JsOutcome chunk_text(const std::string& data) {
  return invoke(main_window(), "orvane_update_chunk", Json{{"data", data}});
}
JsOutcome chunk(std::string_view bytes) { return chunk_text(base64(bytes)); }
JsOutcome install() { return invoke(main_window(), "orvane_update_install"); }

void load_panel_page() { load_page(main_window(), page_with_script(""), kPanel); }

// Collects every progress payload as the page itself serialises it, so that
// the member order is what the page sees.
void listen_to_progress() {
  js(main_window(),
     "window.progress = [];"
     "await __ORVANE_HOST__.listen('orvane://update-progress',"
     "                             (p) => window.progress.push(JSON.stringify(p)));"
     "return null;");
}

std::vector<std::string> progress_once(std::size_t count) {
  spin_until(
      [&] {
        return js(main_window(), "return window.progress.length;").get<std::size_t>() >= count;
      },
      5s);
  return js(main_window(), "return window.progress;").get<std::vector<std::string>>();
}

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit starts, and may start the display's session bus, before
    // the cache folder is this test's: helpers of that bus live on after the
    // test and must not keep a socket in a folder it removes.
    shell();
    if (const char* handed = std::getenv(kHandedDownFolder)) {
      m_tmpdir = handed;
      m_rerun = true;
    } else {
      char pattern[] = "/tmp/orvane-update-e2e-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      m_tmpdir = pattern;
      m_handed_down.emplace(kHandedDownFolder, m_tmpdir);
    }
    m_tmpdir_env.emplace("TMPDIR", m_tmpdir);
    m_cache_env.emplace("XDG_CACHE_HOME", cache_dir());
    // The engine keeps caches of its own there.
    fs::create_directories(cache_dir());
  }

  void TearDown() override {
    m_handed_down.reset();
    m_tmpdir_env.reset();
    m_cache_env.reset();
    std::error_code ignored;
    fs::remove_all(m_tmpdir, ignored);
  }

  std::string cache_dir() const { return m_tmpdir + "/cache"; }
  // The program's folder is named as the profile's cache folder is.
  std::string staging_dir() const {
    return cache_dir() + "/" + fs::path(profile_cache_folder()).filename().string() + "/update";
  }
  std::string staged(const std::string& name) const { return staging_dir() + "/" + name; }
  const std::string& tmpdir() const { return m_tmpdir; }
  // True in the fresh process of a death test, which re-runs the test up to
  // the statement that must end it.
  bool rerun() const { return m_rerun; }

 private:
  std::string m_tmpdir;
  std::optional<testing::ScopedEnv> m_handed_down;
  std::optional<testing::ScopedEnv> m_tmpdir_env;
  std::optional<testing::ScopedEnv> m_cache_env;
  bool m_rerun = false;
};

TEST_F(Update, PiecesAreStoredAndReportedAndTheSameNameStartsOver) {
  load_panel_page();
  listen_to_progress();

  JsOutcome begun = begin("update.deb", 9);
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, staged("update.deb"));
  EXPECT_EQ(read_file(staged("update.deb")), "");

  const std::string bytes("\0\xff\x10xyz\r\n=", 9);
  // The last piece arrives wrapped the way mail encoders wrap base64.
  const std::string pieces[] = {base64(bytes.substr(0, 3)), base64(bytes.substr(3, 3)),
                                base64(bytes.substr(6, 3)) + "\r\n"};
  std::uint64_t received = 0;
  for (const auto& piece : pieces) {
    JsOutcome answer = chunk_text(piece);
    received += 3;
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, received);
  }
  // An empty piece adds nothing and is still reported.
  EXPECT_EQ(chunk_text("").value, 9);

  EXPECT_EQ(progress_once(4), (std::vector<std::string>{
                                  R"({"received":3,"total":9,"percent":33})",
                                  R"({"received":6,"total":9,"percent":67})",
                                  R"({"received":9,"total":9,"percent":100})",
                                  R"({"received":9,"total":9,"percent":100})",
                              }));
  EXPECT_EQ(read_file(staged("update.deb")), bytes);

  // Without a total this time.
  JsOutcome again = begin(Json{{"filename", "update.deb"}});
  ASSERT_TRUE(again.ok) << again.value.dump();
  EXPECT_EQ(again.value, staged("update.deb"));
  EXPECT_EQ(read_file(staged("update.deb")), "");
  EXPECT_EQ(chunk("A").value, 1);
  std::vector<std::string> events = progress_once(5);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events.back(), R"({"received":1,"total":0,"percent":-1})");
  EXPECT_EQ(read_file(staged("update.deb")), "A");
}

TEST_F(Update, InstallRefusesAnIncompleteOrMissizedDownloadAndStartsNothing) {
  FakePrograms fakes;
  fakes.add("xdg-open");
  load_panel_page();
  listen_to_progress();

  ASSERT_TRUE(begin("early.deb", 0).ok);
  JsOutcome early = install();
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "incomplete download");
  // The download is still there to be continued.
  EXPECT_EQ(chunk("abc").value, 3);

  ASSERT_TRUE(begin("sized.deb", 10).ok);
  EXPECT_EQ(chunk("abcdef").value, 6);
  EXPECT_EQ(chunk("ghijkl").value, 12);
  std::vector<std::string> events = progress_once(3);
  ASSERT_EQ(events.size(), 3u);
  // More than announced is taken, with the percent capped.
  EXPECT_EQ(events.back(), R"({"received":12,"total":10,"percent":100})");
  JsOutcome sized = install();
  EXPECT_FALSE(sized.ok);
  EXPECT_EQ(sized.value, "size mismatch");

  EXPECT_TRUE(fakes.calls("xdg-open").empty());
}

TEST_F(Update, InstallerThatCannotStartIsAnsweredWithTheSystemsErrorAndTheShellStays) {
  load_panel_page();
  JsOutcome begun = begin("../../tmp/Setup 1.2.EXE", 4);
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, staged("Setup1.2.EXE"));
  EXPECT_EQ(chunk("MZ\x90").value, 3);
  EXPECT_EQ(chunk(std::string(1, '\0')).value, 4);

  // The file keeps the bits it was created with, none of them executable,
  // so the system refuses to start it (even for root).
  struct stat info;
  ASSERT_EQ(::stat(staged("Setup1.2.EXE").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0u);

  JsOutcome refused = install();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Permission denied (os error 13)");

  // Past the moment a started installer would have ended the shell: it is
  // still here, and so is the pending download.
  spin_for(1500ms);
  JsOutcome still = install();
  EXPECT_FALSE(still.ok);
  EXPECT_EQ(still.value, "Permission denied (os error 13)");
  JsOutcome next = begin("next.msi", 0);
  ASSERT_TRUE(next.ok) << next.value.dump();
  EXPECT_EQ(next.value, staged("next.msi"));
}

TEST_F(Update, ArgumentsAreDecodedFromThePagesInvocation) {
  load_panel_page();
  listen_to_progress();
  // A download under way, which no refused invocation may disturb.
  ASSERT_TRUE(begin("kept.deb", 0).ok);
  EXPECT_EQ(chunk("abc").value, 3);

  const std::string missing_filename =
      "invalid args `filename` for command `orvane_update_begin`: command orvane_update_begin "
      "missing required key filename";
  const struct {
    const char* command;
    const char* args;  // page script
    std::string error;
  } refused[] = {
      {"orvane_update_begin", R"({fileName: "a.deb"})", missing_filename},
      {"orvane_update_begin", R"({filename: 5})",
       "invalid args `filename` for command `orvane_update_begin`: invalid type: integer `5`, "
       "expected a string"},
      {"orvane_update_begin", R"({filename: null})",
       "invalid args `filename` for command `orvane_update_begin`: invalid type: null, expected a "
       "string"},
      {"orvane_update_begin", R"({filename: "a.deb", total: -1})",
       "invalid args `total` for command `orvane_update_begin`: invalid value: integer `-1`, "
       "expected u64"},
      {"orvane_update_begin", R"({filename: "a.deb", total: 1.5})",
       "invalid args `total` for command `orvane_update_begin`: invalid type: floating point "
       "`1.5`, expected u64"},
      {"orvane_update_begin", R"({total: -1})", missing_filename},
      {"orvane_update_begin", R"(new Uint8Array([1, 2]))",
       "invalid args `filename` for command `orvane_update_begin`: command orvane_update_begin "
       "expected a value for key filename but the IPC call used a bytes payload"},
      {"orvane_update_chunk", R"({Data: "QQ=="})",
       "invalid args `data` for command `orvane_update_chunk`: command orvane_update_chunk "
       "missing required key data"},
  };
  for (const auto& c : refused) {
    JsOutcome answer = run_js(main_window(), std::string("return await __ORVANE_HOST__.invoke('") +
                                                 c.command + "', " + c.args + ");");
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.value, c.error) << c.args;
  }
  EXPECT_EQ(chunk("def").value, 6);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(staging_dir()))
    files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"kept.deb"});

  // A null or absent total means an unknown size.
  for (const char* args : {R"({filename: "open.deb", total: null})", R"({filename: "open.deb"})"}) {
    JsOutcome begun = run_js(
        main_window(),
        std::string("return await __ORVANE_HOST__.invoke('orvane_update_begin', ") + args + ");");
    ASSERT_TRUE(begun.ok) << args << " " << begun.value.dump();
    EXPECT_EQ(begun.value, staged("open.deb"));
    EXPECT_EQ(chunk("abc").value, 3);
  }
  std::vector<std::string> events = progress_once(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], R"({"received":3,"total":0,"percent":-1})");
  EXPECT_EQ(events[3], R"({"received":3,"total":0,"percent":-1})");
}

TEST_F(Update, StagingFileDeletedBetweenPiecesIsReportedAndNotRecreated) {
  load_panel_page();
  ASSERT_TRUE(begin("gone.appimage", 6).ok);
  EXPECT_EQ(chunk("abc").value, 3);
  ASSERT_EQ(::unlink(staged("gone.appimage").c_str()), 0);

  JsOutcome lost = chunk("def");
  EXPECT_FALSE(lost.ok);
  EXPECT_EQ(lost.value, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(staged("gone.appimage")));
  EXPECT_EQ(install().value, "incomplete download");
  EXPECT_FALSE(fs::exists(staged("gone.appimage")));
}

TEST_F(Update, StagingFolderThatIsALinkIsRefusedAndNothingIsWrittenThroughIt) {
  const std::string elsewhere = tmpdir() + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  fs::create_directories(fs::path(staging_dir()).parent_path());
  ASSERT_EQ(::symlink(elsewhere.c_str(), staging_dir().c_str()), 0);
  load_panel_page();

  JsOutcome refused = begin("linked.deb", 3);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "unsafe staging folder");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_symlink(staging_dir()));
}

TEST_F(Update, FolderOfAnotherUserInTheTemporaryFolderNoLongerBlocksAnUpdate) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const std::string shared = tmpdir() + "/orvane-update";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  load_panel_page();

  JsOutcome begun = begin("taken.deb", 3);
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, staged("taken.deb"));
  EXPECT_EQ(chunk("abc").value, 3);
  EXPECT_EQ(read_file(staged("taken.deb")), "abc");
  EXPECT_TRUE(fs::is_empty(shared));
}

TEST_F(Update, StagingFolderSwappedBeforeInstallIsRefusedAndNothingRuns) {
  load_panel_page();
  const std::string marker = tmpdir() + "/impostor-ran";
  const std::string impostor = "#!/bin/sh\ntouch '" + marker + "'\n";
  const std::string genuine = "#!/bin/sh\nexit 0" + std::string(impostor.size() - 16, '\n');
  ASSERT_EQ(genuine.size(), impostor.size());
  ASSERT_TRUE(begin("swap.AppImage", genuine.size()).ok);
  ASSERT_EQ(chunk_text(base64(genuine)).value, genuine.size());

  // A folder of the same name with a file of the same name and size.
  const std::string moved = tmpdir() + "/moved";
  ASSERT_EQ(::rename(staging_dir().c_str(), moved.c_str()), 0);
  ASSERT_EQ(::mkdir(staging_dir().c_str(), 0700), 0);
  write_file(staged("swap.AppImage"), impostor);
  ASSERT_EQ(::chmod(staged("swap.AppImage").c_str(), 0755), 0);

  JsOutcome refused = install();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "staging file replaced");
  spin_for(1200ms);
  EXPECT_FALSE(fs::exists(marker));
}

// Installers are staged in the update folder of the very folder the web
// profile keeps its caches in: the program has one folder in the user's
// cache folder, however its name comes about.
TEST_F(Update, StagingFolderIsTheUpdateFolderOfTheProfilesCacheFolder) {
  const fs::path profile = profile_cache_folder();
  ASSERT_TRUE(fs::is_directory(profile)) << profile;
  // The user's cache folder the profile was made in.
  const testing::ScopedEnv cache("XDG_CACHE_HOME", profile.parent_path().string());
  load_panel_page();
  JsOutcome begun = invoke(main_window(), "orvane_update_begin", Json{{"filename", "same.deb"}});
  const fs::path staged = profile / "update" / "same.deb";
  const bool made = fs::is_regular_file(staged);
  std::error_code ignored;
  fs::remove_all(profile / "update", ignored);
  ASSERT_TRUE(begun.ok) << begun.value.dump();
  EXPECT_EQ(begun.value, staged.string());
  EXPECT_TRUE(made) << staged;
}

// The real program, started with this test's cache folder, clears out what
// earlier runs left behind, and only that.
TEST_F(Update, StartOfTheProgramRemovesStagedFilesOlderThanADay) {
  fs::create_directories(staging_dir());
  ASSERT_EQ(::chmod(staging_dir().c_str(), 0700), 0);
  auto stage_aged = [&](const std::string& name, std::chrono::hours age) {
    write_file(staged(name), name);
    const std::time_t when = std::time(nullptr) - std::chrono::seconds(age).count();
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, staged(name).c_str(), times, 0), 0);
  };
  stage_aged("last-week.deb", std::chrono::hours(24 * 7));
  stage_aged("yesterday.AppImage", std::chrono::hours(25));
  stage_aged("this-morning.deb", std::chrono::hours(5));
  stage_aged("just-now.exe", std::chrono::hours(0));

  bool cleaned = false;
  ProgramRun run = run_program(
      {build_dir() + "/orvane-qaltis"}, {"XDG_CACHE_HOME=" + cache_dir(), "HOME=" + tmpdir()}, 60s,
      [&](int pid) {
        if (cleaned) return;
        cleaned = !fs::exists(staged("last-week.deb")) && !fs::exists(staged("yesterday.AppImage"));
        if (cleaned) ::kill(pid, SIGTERM);
      });
  EXPECT_TRUE(cleaned) << "exited " << run.exited << " code " << run.exit_code << "\n"
                       << run.standard_error;
  EXPECT_EQ(read_file(staged("this-morning.deb")), "this-morning.deb");
  EXPECT_EQ(read_file(staged("just-now.exe")), "just-now.exe");
}

// A successful install ends the process, so each runs in a fresh one.
class InstallExit : public Update {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Update::SetUp();
  }

  // Streams `bytes` as `name`, installs, and spins the main context until
  // the shell ends the process. Runs in the fresh process only: a failure
  // there ends it with code 2 and says why on standard error, which the
  // death test shows.
  void install_and_wait_for_exit(const std::string& name, const std::string& bytes) {
    stage_in_page(name, bytes);
    static std::string exit_record;
    exit_record = tmpdir() + "/exited";
    std::atexit([] { write_file(exit_record, std::to_string(now_ns())); });

    JsOutcome answer = install();
    write_file(tmpdir() + "/answered",
               Json{{"ok", answer.ok}, {"value", answer.value}, {"at", now_ns()}}.dump());
    spin_for(5s);
    std::fprintf(stderr, "the shell still ran 5 s after the install answered\n");
    std::_Exit(3);
  }

  // Three installs at once from the page, then one more piece, then the
  // wait for the end; the answers go to <tmpdir>/answers.
  void install_thrice_and_wait_for_exit(const std::string& name, const std::string& bytes) {
    stage_in_page(name, bytes);
    JsOutcome answers =
        run_js(main_window(),
               "const once = () => __ORVANE_HOST__.invoke('orvane_update_install');"
               "const all = await Promise.allSettled([once(), once(), once()]);"
               "return all.map((a) => a.status === 'fulfilled' ? ['ok', a.value]"
               "                                               : ['refused', a.reason]);");
    JsOutcome piece = chunk("more");
    write_file(tmpdir() + "/answers",
               Json{{"installs", answers.value}, {"chunk", piece.value}}.dump());
    spin_for(5s);
    std::fprintf(stderr, "the shell still ran 5 s after the installs\n");
    std::_Exit(3);
  }

  // Checks what the fresh process recorded and prints how long after the
  // answer it ended.
  void expect_answer_then_exit(const std::string& name) {
    auto answered = read_file(tmpdir() + "/answered");
    ASSERT_TRUE(answered) << "the install was never answered";
    Json answer = Json::parse(*answered);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["value"], staged(name));
    auto exited = read_file(tmpdir() + "/exited");
    ASSERT_TRUE(exited) << "the process did not end through exit()";
    const double delay_ms =
        static_cast<double>(std::stoll(*exited) - answer["at"].get<long long>()) / 1e6;
    std::printf("[ measured ] %s: the shell ended %.0f ms after the install answered\n",
                name.c_str(), delay_ms);
    RecordProperty("exit_delay_ms", static_cast<int>(delay_ms));
    EXPECT_GE(delay_ms, 700);
    EXPECT_LE(delay_ms, 5000);
  }

 private:
  // Runs in the fresh process: a failure ends it with code 2.
  void stage_in_page(const std::string& name, const std::string& bytes) {
    auto require = [](bool ok, const std::string& what) {
      if (ok) return;
      std::fprintf(stderr, "%s\n", what.c_str());
      std::_Exit(2);
    };
    load_panel_page();
    JsOutcome begun = begin(name, bytes.size());
    require(begun.ok, "begin: " + begun.value.dump());
    // Pieces of a multiple of three bytes have complete base64 texts.
    for (std::size_t at = 0; at < bytes.size(); at += 12) {
      JsOutcome piece = chunk(bytes.substr(at, 12));
      require(piece.ok, "chunk: " + piece.value.dump());
    }
  }

  static long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

TEST_F(InstallExit, DebIsHandedToTheDesktopOpenerAndTheShellEnds) {
  // The fresh process finds the fake through the PATH it inherits.
  std::optional<FakePrograms> fakes;
  if (!rerun()) {
    fakes.emplace();
    // Where its own output goes, read before it writes anywhere.
    fakes->add("xdg-open",
               "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2); printf "
               "'%s\\n%s\\n' \"$o\" \"$e\" > '" +
                   fakes->folder() + "/xdg-open.streams'");
  }
  const std::string package = "!<arch>\ndebian-binary   2.0\n";
  EXPECT_EXIT(install_and_wait_for_exit("orvane-qaltis_2.0_amd64.deb", package),
              ::testing::ExitedWithCode(0), "");

  expect_answer_then_exit("orvane-qaltis_2.0_amd64.deb");
  EXPECT_EQ(read_file(staged("orvane-qaltis_2.0_amd64.deb")), package);
  spin_until([&] { return fs::exists(fakes->folder() + "/xdg-open.streams"); }, 5s);
  EXPECT_EQ(fakes->calls("xdg-open"),
            std::vector<std::vector<std::string>>{{staged("orvane-qaltis_2.0_amd64.deb")}});
  EXPECT_EQ(read_file(fakes->folder() + "/xdg-open.streams"), "/dev/null\n/dev/null\n");
}

TEST_F(InstallExit, ConcurrentInstallsStartOneInstallerAndLaterPiecesAreRefused) {
  std::optional<FakePrograms> fakes;
  if (!rerun()) {
    fakes.emplace();
    fakes->add("xdg-open");
  }
  const std::string package = "!<arch>\ndebian-binary   2.0\n";
  EXPECT_EXIT(install_thrice_and_wait_for_exit("once.deb", package), ::testing::ExitedWithCode(0),
              "");

  auto recorded = read_file(tmpdir() + "/answers");
  ASSERT_TRUE(recorded) << "the installs were never answered";
  const Json answers = Json::parse(*recorded);
  EXPECT_EQ(answers["installs"], Json::parse(R"([["ok",")" + staged("once.deb") +
                                             R"("],["refused","installer already started"],)"
                                             R"(["refused","installer already started"]])"));
  EXPECT_EQ(answers["chunk"], "installer already started");
  EXPECT_EQ(read_file(staged("once.deb")), package);
  spin_for(300ms);
  EXPECT_EQ(fakes->calls("xdg-open"), std::vector<std::vector<std::string>>{{staged("once.deb")}});
}

TEST_F(InstallExit, AppImageIsMadeExecutableStartedAndTheShellEnds) {
  const std::string marker = tmpdir() + "/appimage-ran";
  // Records how many arguments it got.
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + marker + "'\n";
  EXPECT_EXIT(install_and_wait_for_exit("Orvane-2.0.AppImage", script),
              ::testing::ExitedWithCode(0), "");

  expect_answer_then_exit("Orvane-2.0.AppImage");
  EXPECT_EQ(read_file(staged("Orvane-2.0.AppImage")), script);
  struct stat info;
  ASSERT_EQ(::stat(staged("Orvane-2.0.AppImage").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  spin_until([&] { return fs::exists(marker); }, 5s);
  EXPECT_EQ(read_file(marker), "0\n");
}

}  // namespace
}  // namespace orvane::e2e
