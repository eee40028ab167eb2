// Background jobs and setup gates through the test host with fake job callbacks: the outcome of
// every kind for every result, the progress rules, the hand-over between the worker and the poll
// (also with a callback that floods progress, for ThreadSanitizer), the toolchain step with its
// download pin, the setup gates, the BIOS flow's continuation, the sidecars and the relaunch rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "fake_jobs.h"
#include "launcher/model/model_files.h"
#include "launcher/model/model_jobs.h"
#include "launcher/shell/window_driver.h"
#include "launcher/testing.h"
#include "run_program.h"
#include "test_host.h"
#include "testroms.h"
#include "window_run.h"

namespace {

// Polls like the frame loop until the job's outcome has been taken.
void finish(LauncherModel &m) {
  // Only the poll clears job_running, so waiting for the worker alone would never end the job. The
  // 20000 rounds of 200 microseconds give it at least four seconds before the test fails.
  for (int i = 0; i < 20000 && m.job_running; i++) {
    launcher_model_poll_prepare_disc(&m);
    if (m.job_running) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // A failed ASSERT leaves only this helper, not the test that called it. It also skips the join,
  // which could block for ever on a worker that is still stuck.
  ASSERT_EQ(m.job_running, 0) << "the job never finished";
  launcher_jobs_join();
}

// The members are built in the order they are declared, so dir must stay before rom, which uses
// it. SetUp fills in host.info before any model exists.
struct Jobs : ::testing::Test {
  TestHost host;
  std::string dir = make_temp_dir("jobs");
  std::string rom = dir + "/game.cue";
  void SetUp() override {
    // The fakes are shared by all tests in the process, so answers, held jobs and the call log of
    // an earlier test have to be dropped first.
    fake_jobs().reset();
    ASSERT_TRUE(write_file(rom, std::string(4096, 'c')));
    fake_jobs_install(host.info);
    host.console("Test Console");
  }
  // Changes to host.info reach a model through init(), which is why the tests call it again after
  // they change a callback or a flag.
  LauncherModel &init() { return host.init(rom.c_str()); }
};

// ---- every kind, every result

struct OutcomeCase {
  // The kinds are 0 disc preparation, 1 rebuild, 2 toolchain, 3 FMV optimization, 4 FMV timing and
  // 5 BIOS preparation. The same number picks the fake job's slot and the branch in start_kind.
  int kind;
  int answer;
  // The path the callback reports. For kinds 0, 1, 3 and 4 an empty one turns a successful answer
  // into a failure; kinds 2 and 5 report none and go by the answer alone.
  const char *out_path;
  const char *message;
  const char *want_message;   // prep_message afterwards
  const char *want_progress;  // prep_progress_text afterwards
};

// Starts a job of that kind the way the screens do; with refused, only tries (no confirmation opens).
void start_kind(LauncherModel &m, int kind, bool refused = false) {
  switch (kind) {
    case 0: launcher_model_start_prepare_disc(&m, m.rom_path); break;
    case 1: launcher_model_start_rebuild(&m); break;
    case 2:
      // The zip gives the install a source, since with neither a zip nor a permitted download the
      // starter refuses. The ready flag is cleared so that there is something to install.
      launcher_copy_text(m.toolchain_zip_path, sizeof m.toolchain_zip_path, "/tmp/tc.zip");
      m.toolchain_ready = 0;
      launcher_model_start_ensure_toolchain(&m);
      break;
    case 3:
      // The request only opens the confirmation; the worker starts on accept. In refused mode the
      // confirmation must stay closed, and accepting anyway must start nothing.
      launcher_model_request_pgo_optimize(&m);
      ASSERT_EQ(m.confirm_pgo, refused ? 0 : 1);
      launcher_model_pgo_confirm_accept(&m);
      EXPECT_EQ(m.confirm_pgo, 0);
      break;
    case 4:
      launcher_model_request_fmv_timing_optimize(&m);
      ASSERT_EQ(m.confirm_fmv_timing, refused ? 0 : 1);
      launcher_model_fmv_timing_confirm_accept(&m);
      EXPECT_EQ(m.confirm_fmv_timing, 0);
      break;
    case 5: launcher_model_begin_bios_prepare(&m); break;
  }
}

TEST_F(Jobs, EveryKindWithEveryResult) {
  // An empty message gives the kind's default error, and the callback's own text wins when there
  // is one. After a failure the toolchain rows keep their starting progress text, while the other
  // kinds clear it.
  const OutcomeCase cases[] = {
      {0, 1, "/d/game.prepared", "", "", "Disc ready."},
      {0, 0, "", "The dump has no track 2.", "The dump has no track 2.", ""},
      {0, 0, "", "", "Disc prepare failed.", ""},
      {0, 1, "", "", "Disc prepare failed.", ""},  // success without a result path
      {1, 1, "/b/game2", "", "", "Build complete."},
      {1, 0, "", "cc: error", "cc: error", ""},
      {1, 0, "", "", "Rebuild failed.", ""},
      {1, 1, "", "", "Rebuild failed.", ""},
      {2, 1, "", "", "", "Build tools ready — continue with BIOS and disc."},
      {2, 0, "", "unzip failed", "unzip failed", "Installing toolchain from zip…"},
      {2, 0, "", "", "Toolchain install failed.", "Installing toolchain from zip…"},
      {3, 1, "/b/game2", "", "", "FMV optimize complete."},
      {3, 0, "", "", "FMV optimize failed.", ""},
      {3, 1, "", "", "FMV optimize failed.", ""},
      {4, 1, "/b/game2", "", "", "FMV timing applied."},
      {4, 0, "", "", "FMV timing apply failed.", ""},
      {4, 1, "", "", "FMV timing apply failed.", ""},
      {5, 1, "", "", "", "BIOS ready."},
      {5, 0, "", "bad dump", "bad dump", ""},
      {5, 0, "", "", "BIOS prepare failed.", ""},
  };
  host.info.needs_toolchain = 1;
  host.info.bios_required = 1;
  host.settings.bios_path[0] = 0;
  // Nothing creates retail.bin in this test. Kind 5 still starts, so beginning a BIOS preparation
  // needs a path in the settings but not a readable file behind it.
  std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s/retail.bin", dir.c_str());
  for (const OutcomeCase &c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " answer " + std::to_string(c.answer) + " out '" + c.out_path +
                 "' message '" + c.message + "'");
    // Without this reset an answer, path or message set for one row would still be in place for
    // the next.
    fake_jobs().reset();
    FakeJob &j = fake_jobs().job[c.kind];
    j.answer = c.answer;
    j.out_path = c.out_path;
    j.message = c.message;
    LauncherModel &m = init();
    m.setup_wizard_open = 0;
    start_kind(m, c.kind);
    ASSERT_EQ(m.job_running, 1) << m.prep_message;
    finish(m);
    EXPECT_STREQ(m.prep_message, c.want_message);
    EXPECT_STREQ(m.prep_progress_text, c.want_progress);
    // A finished job leaves no fraction, whatever its result: -1 means that there is no measurable
    // progress.
    EXPECT_FLOAT_EQ(m.prep_progress, -1.0f);
    // Only the three kinds that build report a program. A disc preparation also counts as
    // prepared, but its path replaces rom_path and not built_program_path.
    const bool built = c.answer && c.out_path[0] && (c.kind == 1 || c.kind == 3 || c.kind == 4);
    EXPECT_EQ(m.setup_prepared, built || (c.kind == 0 && c.answer && c.out_path[0]));
    EXPECT_STREQ(m.built_program_path, built ? c.out_path : "");
    if (c.kind == 0 && c.answer && c.out_path[0]) {
      EXPECT_STREQ(m.rom_path, c.out_path);
    }
    if (c.kind == 2) {
      // A successful install moves the wizard on from the toolchain step, 0, to step 1.
      EXPECT_EQ(m.toolchain_ready, c.answer);
      EXPECT_EQ(m.setup_step, c.answer ? 1 : m.setup_step);
    }
    // Kinds 3 and 4 keep their title after the job has ended; the others clear it.
    EXPECT_STREQ(m.prep_title, c.kind == 1 || c.kind == 0 || c.kind == 2 || c.kind == 5 ? ""
                               : c.kind == 3                                             ? "Optimize FMV Playback"
                                                                                         : "Apply FMV Timing Opt");
    // Taking the outcome also releases the shared record. A null model in the snapshot shows that
    // no later poll can take the same result a second time.
    const LauncherPrepJob rec = launcher_jobs_snapshot();
    EXPECT_EQ(rec.model, nullptr) << "the outcome was taken";
  }
}

TEST_F(Jobs, StartTextsAndTitlesPerKindWithDefaultsAndHostTexts) {
  // The host texts stay in host.info once they are set, so the round with the defaults has to come
  // first.
  for (int with_texts = 0; with_texts < 2; with_texts++) {
    if (with_texts) {
      host.info.prepare_disc_text = "P";
      host.info.rebuild_text = "R";
      host.info.pgo_text = "G";
      host.info.fmv_timing_text = "F";
      host.info.bios_prepare_title_text = "BT";
      host.info.bios_prepare_progress_text = "BP";
    }
    // Kind 2 has no row because its texts depend on where the toolchain comes from and on whether
    // it is an update; the toolchain tests below read them. Titles of kinds 3 and 4 stay fixed
    // even when the host brings a text.
    struct {
      int kind;
      const char *title, *text, *host_title, *host_text;
    } rows[] = {
        {0, "", "Preparing disc image…", "", "P"},
        {1, "", "Building game…", "", "R"},
        {3, "Optimize FMV Playback", "Optimizing FMV (instrument → train → rebuild)…", "Optimize FMV Playback", "G"},
        {4, "Apply FMV Timing Opt", "Regenerating sources and rebuilding…", "Apply FMV Timing Opt", "F"},
        {5, "Prepare this BIOS", "Compiling your BIOS for this build…", "BT", "BP"},
    };
    for (const auto &r : rows) {
      SCOPED_TRACE(r.kind);
      fake_jobs().reset();
      // Holding the worker inside its callback keeps the job running, so the starting texts can be
      // read and the refusals below really meet a busy launcher.
      fake_jobs().job[r.kind].hold = true;
      host.info.bios_required = 1;
      // The image doubles as the BIOS here: the preparation needs some path, and the fake does not
      // care what the file holds.
      std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s", rom.c_str());
      LauncherModel &m = init();
      start_kind(m, r.kind);
      ASSERT_EQ(m.job_running, 1);
      EXPECT_STREQ(m.prep_title, with_texts ? r.host_title : r.title);
      EXPECT_STREQ(m.prep_progress_text, with_texts ? r.host_text : r.text);
      // Every starter refuses while the job runs.
      for (int k = 0; k < 6; k++) start_kind(m, k, true);
      EXPECT_EQ(m.confirm_pgo, 0);
      // The release has to come before finish, which would otherwise poll a held job until its
      // limit runs out.
      fake_jobs().release();
      finish(m);
      // One call in the log means that none of the six further starts reached a callback, not even
      // after the release.
      EXPECT_EQ(fake_jobs().calls().size(), 1u);
    }
  }
}

TEST_F(Jobs, RefusalsBeforeAnyWorkerStarts) {
  LauncherModel &m = init();
  // Clearing the path after init leaves all callbacks in place, so these refusals can only come
  // from the missing image.
  m.rom_path[0] = 0;
  launcher_model_start_rebuild(&m);
  EXPECT_STREQ(m.prep_message, "Select a ROM before rebuilding.");
  launcher_model_request_pgo_optimize(&m);
  launcher_model_pgo_confirm_accept(&m);
  EXPECT_STREQ(m.prep_message, "Select a disc image before optimizing FMV.");
  launcher_model_request_fmv_timing_optimize(&m);
  launcher_model_fmv_timing_confirm_accept(&m);
  EXPECT_STREQ(m.prep_message, "Select a disc image before applying FMV timing.");
  // An empty path argument is refused too. Neither this call nor the next may start a worker,
  // which the two checks below confirm for the whole block.
  launcher_model_start_prepare_disc(&m, "");
  launcher_model_begin_bios_prepare(&m);  // no BIOS path
  EXPECT_EQ(m.job_running, 0);
  EXPECT_TRUE(fake_jobs().calls().empty());

  // A descriptor with no job callbacks (as the NES host's): every starter returns at once.
  TestHost bare;
  LauncherModel &n = bare.init(rom.c_str());
  for (int k = 0; k < 6; k++) start_kind(n, k, true);
  launcher_model_request_pgo_optimize(&n);
  EXPECT_EQ(n.confirm_pgo, 0);
  EXPECT_EQ(n.job_running, 0);
  // Where no toolchain is needed the step counts as done, so the wizard can go on without any
  // install callback.
  EXPECT_EQ(launcher_model_can_advance_toolchain(&n), 1);
  // A null blocker only means that there is no reason to show. Nothing needs preparing here, and
  // can_start still answers 0, so a caller must not take null as permission to start.
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&n), nullptr);
  EXPECT_EQ(launcher_model_can_start_bios_regen(&n), 0);
  EXPECT_EQ(launcher_model_setup_media_confirm_only(&n), 0);
  EXPECT_EQ(lm_persist_setup_sidecars(&n), 0);
  launcher_model_poll_prepare_disc(&n);
  launcher_model_poll_prepare_disc(nullptr);
  launcher_model_start_rebuild(nullptr);
  EXPECT_EQ(launcher_model_can_finish_setup(nullptr), 0);
}

TEST(JobsWorker, AMissingCallbackIsReportedByTheWorker) {
  const struct {
    int kind;
    const char *message;
  } rows[] = {{0, "No prepare callback."},          {1, "No rebuild callback."},
              {2, "No toolchain ensure callback."}, {3, "No PGO optimize callback."},
              {4, "No FMV timing optimize callback."}, {5, "No BIOS prepare callback."},
              {9, "No prepare callback."}};
  for (const auto &r : rows) {
    // The worker function runs directly on the test's thread with a record of zeros, so neither
    // the poll nor a starter takes part. The missing callback is noticed by the worker itself.
    LauncherPrepJob job{};
    job.kind = r.kind;
    // The return value is 0 even though the job failed; the result is in the record. done must be
    // set on failure as well, or the poll would wait for ever.
    EXPECT_EQ(prep_thread_main(&job), 0);
    EXPECT_EQ(job.done, 1);
    EXPECT_EQ(job.ok, 0);
    EXPECT_STREQ(job.message, r.message);
    EXPECT_STREQ(job.out_path, "");
  }
  prep_progress_cb(nullptr, 0.5f, "ignored");  // a null job is ignored
}

// ---- progress

TEST_F(Jobs, ProgressValuesAndTexts) {
  FakeJob &j = fake_jobs().job[1];
  // The fake reports its one step and then waits, so after that the test is the only source of
  // progress and knows which report the next poll will take.
  j.hold = true;
  j.steps = {{0.25f, "Compiling 1/4"}};
  LauncherModel &m = init();
  launcher_model_start_rebuild(&m);
  ASSERT_EQ(m.job_running, 1);
  // Wait until the step has been reported, then take it.
  for (int i = 0; i < 20000 && !launcher_jobs_snapshot().progress_updated; i++)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  // Reports go into the shared record first, and the model changes only in the poll. That is why
  // each report below is followed by a poll before the model is read.
  launcher_model_poll_prepare_disc(&m);
  EXPECT_FLOAT_EQ(m.prep_progress, 0.25f);
  EXPECT_STREQ(m.prep_progress_text, "Compiling 1/4");
  // -1 keeps the fraction, the text still changes; an empty text keeps the text.
  LauncherPrepJob *rec = &g_prep_job;
  // The worker's record is fed from the test's thread, through the same function that the job
  // callbacks report to.
  prep_progress_cb(rec, -1.0f, "Linking");
  launcher_model_poll_prepare_disc(&m);
  EXPECT_FLOAT_EQ(m.prep_progress, 0.25f);
  EXPECT_STREQ(m.prep_progress_text, "Linking");
  // The two halves of a report are independent: the fraction moves to 0.9 while the empty text
  // leaves "Linking" in place.
  prep_progress_cb(rec, 0.9f, "");
  launcher_model_poll_prepare_disc(&m);
  EXPECT_FLOAT_EQ(m.prep_progress, 0.9f);
  EXPECT_STREQ(m.prep_progress_text, "Linking");
  // A text is cut at 255 characters.
  prep_progress_cb(rec, 0.95f, std::string(400, 'x').c_str());
  launcher_model_poll_prepare_disc(&m);
  // The record and the model must both have room for the cut text and its terminator; 400
  // characters arrive as 255.
  EXPECT_EQ(std::strlen(m.prep_progress_text), 255u);
  // The pulse moves by 0.02 per poll and wraps above 1.
  m.prep_pulse = 0.99f;
  launcher_model_poll_prepare_disc(&m);
  // 0.99 + 0.02 is 1.01, above 1, so the pulse restarts at 0 and does not carry the remaining 0.01
  // over.
  EXPECT_FLOAT_EQ(m.prep_pulse, 0.0f);
  launcher_model_poll_prepare_disc(&m);
  EXPECT_NEAR(m.prep_pulse, 0.02f, 1e-6);
  fake_jobs().release();
  finish(m);
  // The outcome replaces the long text from above, so the last progress report does not outlive
  // the job.
  EXPECT_STREQ(m.prep_progress_text, "Build complete.");
}

// The worker floods progress from its thread while the UI thread polls: every read and write of the
// record is under the lock (ThreadSanitizer runs this), the last report wins, the outcome arrives.
TEST_F(Jobs, AFloodOfProgressFromTheWorkerWhileTheUiPolls) {
  FakeJob &j = fake_jobs().job[0];
  // With so many reports the worker is still writing during a large share of the polls, which is
  // what brings a missing lock to light.
  j.flood = 200000;
  j.steps = {{0.5f, "start"}};
  j.out_path = rom;
  LauncherModel &m = init();
  launcher_model_start_prepare_disc(&m, rom.c_str());
  ASSERT_EQ(m.job_running, 1);
  int polls = 0;
  // No sleep here, unlike in finish: the two threads should meet at the lock as often as possible.
  // The limit counts polls, so a lost outcome ends the loop and fails the check below.
  while (m.job_running && polls < 10000000) {
    launcher_model_poll_prepare_disc(&m);
    polls++;
  }
  launcher_jobs_join();
  EXPECT_EQ(m.job_running, 0);
  EXPECT_STREQ(m.prep_message, "");
  // The outcome's text has to stand even after a flood, so no report may overwrite it once the job
  // is done.
  EXPECT_STREQ(m.prep_progress_text, "Disc ready.");
  EXPECT_EQ(launcher_jobs_worker_busy(), 0);
}

// ---- one record, two models

TEST_F(Jobs, AFinishedJobOfAnotherModelIsLeftForIt) {
  // The worker is left to finish without a single poll, so the outcome lies untouched in the
  // record while another model asks for it.
  LauncherModel &a = init();
  launcher_model_start_rebuild(&a);
  ASSERT_EQ(a.job_running, 1);
  while (launcher_jobs_worker_busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  static LauncherModel b;
  launcher_model_init(&b, nullptr, &host.info, rom.c_str());
  b.job_running = 1;  // as if b had started the record's job
  // The record names its owner and the poll compares it with the calling model. Without that check
  // b would take a's result and a would stay in job_running for good.
  launcher_model_poll_prepare_disc(&b);
  EXPECT_EQ(b.job_running, 1) << "not b's job";
  EXPECT_EQ(launcher_jobs_snapshot().model, &a);
  // The stranger's poll must not have used up anything: a still receives its own outcome.
  finish(a);
  EXPECT_STREQ(a.prep_progress_text, "Build complete.");
}

TEST_F(Jobs, ARecordAWorkerStillOwnsIsNeverReused) {
  // The held job keeps the record in the worker's hands while b tries to start.
  fake_jobs().job[1].hold = true;
  LauncherModel &a = init();
  launcher_model_start_rebuild(&a);
  ASSERT_EQ(a.job_running, 1);
  // A second model (another launcher run in the process) may not take the record from the worker.
  static LauncherModel b;
  launcher_model_init(&b, nullptr, &host.info, rom.c_str());
  launcher_model_start_rebuild(&b);
  EXPECT_EQ(b.job_running, 0);
  EXPECT_STREQ(b.prep_message, "Wait for the current job to finish.");
  // Model and path are still a's, so the refusal came before anything was written to the record. A
  // partial overwrite would change the job under the running worker.
  LauncherPrepJob rec = launcher_jobs_snapshot();
  EXPECT_EQ(rec.model, &a);
  EXPECT_STREQ(rec.path, rom.c_str());
  fake_jobs().release();
  finish(a);
  EXPECT_STREQ(a.prep_progress_text, "Build complete.");
  // Once the worker has finished, the record is free again.
  launcher_model_start_rebuild(&b);
  // Taking the outcome and joining the worker, both done in finish(a), are what free the record
  // for b.
  EXPECT_EQ(b.job_running, 1);
  finish(b);
  // One call is a's and the other is b's second attempt; the refused attempt never reached the
  // callback.
  EXPECT_EQ(fake_jobs().calls().size(), 2u);
}

// ---- chained jobs, restart and relaunch

TEST_F(Jobs, APreparationStartsTheBuildWhenOneFollows) {
  host.info.build_after_prepare = 1;
  fake_jobs().job[0].out_path = rom;
  // Held so that the log has only the preparation until the release; the second entry can then
  // only come from the poll that takes its outcome.
  fake_jobs().job[0].hold = true;
  LauncherModel &m = init();
  launcher_model_start_prepare_disc(&m, rom.c_str());
  fake_jobs().release();
  // The first outcome starts the build at once.
  for (int i = 0; i < 20000 && fake_jobs().calls().size() < 2; i++) {
    // The follow-up build is started by the poll and not by the worker, so without polling the
    // chain would stop after the preparation.
    launcher_model_poll_prepare_disc(&m);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(fake_jobs().calls().size(), 2u);
  // The build receives the path the preparation reported, because that path became rom_path before
  // the build started.
  EXPECT_EQ(fake_jobs().calls()[1], "rebuild:" + rom);
  finish(m);
  EXPECT_STREQ(m.prep_progress_text, "Build complete.");
  EXPECT_EQ(m.setup_prepared, 1);
}

TEST_F(Jobs, ARestartStartsOnlyTheProgramTheHostNames) {
  const std::string program = dir + "/game2";
  ASSERT_TRUE(write_file(program, "x"));
  host.info.restart_after_build = 1;
  // The host names the one program that may be started. The build's report is only compared with
  // it, and the comparison is by file and not by spelling, as the second row shows.
  host.info.rebuilt_program_path = program.c_str();
  struct {
    int kind;
    std::string reported;
    bool restarts;
    const char *text;
  } rows[] = {
      {1, program, true, "Build complete — restarting…"},
      {3, dir + "/./game2", true, "FMV optimize complete — restarting…"},  // the same file, spelt otherwise
      {4, program, true, "FMV timing applied — restarting…"},
      {1, "/tmp/evil; rm -rf ~", false, "Build complete."},
      {3, dir + "/game3", false, "FMV optimize complete."},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.reported);
    fake_jobs().reset();
    fake_jobs().job[r.kind].out_path = r.reported;
    LauncherModel &m = init();
    start_kind(m, r.kind);
    finish(m);
    EXPECT_STREQ(m.prep_progress_text, r.text);
    // A report of some other program still counts as a finished build, with the plain text; only
    // the restart is left out, and the message says why.
    EXPECT_EQ(m.exit_request, r.restarts ? LAUNCHER_EXIT_RELAUNCH : LAUNCHER_EXIT_NONE);
    if (!r.restarts) {
      EXPECT_STREQ(m.prep_message, "Not restarting: the build reported a program other than the one this game names.");
    }
    LauncherSettings out{};
    char path[64];
    // The request is forced in every row, also where the restart was refused. The run then still
    // ends with the relaunch code, but the executable is handed out only for a matching build, so
    // both answers have to be checked.
    m.exit_request = LAUNCHER_EXIT_RELAUNCH;
    EXPECT_EQ(launcher_finish_run(&m, &out, nullptr, path, sizeof path), KELM_RUN_RELAUNCH);
    char exe[1024] = {};
    EXPECT_EQ(kelm_launcher_relaunch_exe(exe, sizeof exe), r.restarts ? 1 : 0);
    if (r.restarts) {
      // The name handed out is the host's own spelling. For the row that reported "/./game2" it is
      // still the plain path from rebuilt_program_path.
      EXPECT_STREQ(exe, program.c_str());
    }
  }
  // Without a host-named program nothing is ever relaunched.
  host.info.rebuilt_program_path = nullptr;
  fake_jobs().reset();
  fake_jobs().job[1].out_path = program;
  LauncherModel &m = init();
  launcher_model_start_rebuild(&m);
  finish(m);
  EXPECT_EQ(m.exit_request, LAUNCHER_EXIT_NONE);
  EXPECT_EQ(launcher_model_relaunch_path(&m), nullptr);
}

// ---- toolchain

TEST_F(Jobs, ToolchainDownloadOnlyForAPinnedRelease) {
  host.info.needs_toolchain = 1;
  LauncherModel &m = init();
  EXPECT_EQ(m.toolchain_auto_download, 0) << "nothing is downloaded unless the user asks";
  EXPECT_EQ(launcher_model_toolchain_download_offered(&m), 0);
  launcher_model_set_toolchain_auto_download(&m, 1);
  EXPECT_EQ(m.toolchain_auto_download, 0) << "no pin, no download";
  // The setter is not the only guard: the advance check and the starter each look at the pin
  // themselves, so a flag written directly into the model does not start a download.
  m.toolchain_auto_download = 1;  // even when set behind the operation's back
  EXPECT_EQ(launcher_model_can_advance_toolchain(&m), 0);
  launcher_model_start_ensure_toolchain(&m);
  EXPECT_EQ(m.job_running, 0);
  EXPECT_STREQ(m.prep_message, "Select a cmake-clang-v1 toolchain zip.");

  // A pin needs a version and a digest of exactly 64 hex digits, in either case. The rows fail in
  // turn on an empty version, on 16 digits, on a 'g' as the first digit and on a missing digest.
  const struct {
    const char *version, *sha;
    int offered;
  } pins[] = {{"v1.4.2", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF", 1},
              {"", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 0},
              {"v1.4.2", "0123456789abcdef", 0},
              {"v1.4.2", "g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 0},
              {"v1.4.2", nullptr, 0}};
  for (const auto &p : pins) {
    host.info.toolchain_pinned_version = p.version;
    host.info.toolchain_sha256 = p.sha;
    LauncherModel &n = init();
    EXPECT_EQ(launcher_model_toolchain_download_offered(&n), p.offered) << (p.sha ? p.sha : "null");
  }
  // The loop ended with a null digest, so the valid one has to be put back. The version is still
  // v1.4.2 from the last row.
  host.info.toolchain_sha256 = pins[0].sha;
  LauncherModel &n = init();
  launcher_model_set_toolchain_auto_download(&n, 1);
  EXPECT_EQ(n.toolchain_auto_download, 1);
  EXPECT_EQ(launcher_model_can_advance_toolchain(&n), 1);
  launcher_model_start_ensure_toolchain(&n);
  ASSERT_EQ(n.job_running, 1);
  EXPECT_STREQ(n.prep_title, "Installing build tools…");
  EXPECT_STREQ(n.prep_progress_text, "Downloading portable cmake/clang…");
  finish(n);
  // The log shows mode 1, a first download, and no archive path.
  EXPECT_EQ(fake_jobs().calls().back(), "toolchain:1:(null)");
}

TEST_F(Jobs, APickedZipMustMatchThePinnedDigestAndReachesTheHostUnchanged) {
  host.info.needs_toolchain = 1;
  host.info.toolchain_pinned_version = "v1";
  // The name contains a space, quotes and characters a shell would act on. If the path were pasted
  // into a command line it would be split or run, so it shows whether the path stays one plain
  // argument.
  const std::string zip = dir + "/tool chain; $(touch pwned) `id`.zip";
  const std::string bytes = "PK\x03\x04 pretend toolchain";
  ASSERT_TRUE(write_file(zip, bytes));
  uint8_t d[32];
  kelmui_sha256_compute(bytes.data(), bytes.size(), d);
  char good[65];
  // Each call writes two digits and a terminator, which the next call overwrites. The last one
  // ends at index 64, so good needs 65 characters.
  for (int i = 0; i < 32; i++) std::snprintf(good + 2 * i, 3, "%02x", d[i]);
  const std::string bad(64, 'a');
  // The cast gives both entries the same type, since the loop cannot deduce one from char * and
  // const char *. The comparison with good further down is then one of pointers, not of text.
  for (const char *pin : {static_cast<const char *>(good), bad.c_str()}) {
    fake_jobs().reset();
    host.info.toolchain_sha256 = pin;
    LauncherModel &m = init();
    launcher_copy_text(m.toolchain_zip_path, sizeof m.toolchain_zip_path, zip.c_str());
    launcher_model_start_ensure_toolchain(&m);
    // The job starts for the wrong digest as well: the archive is checked after the start, and a
    // mismatch arrives as the job's failure.
    ASSERT_EQ(m.job_running, 1);
    EXPECT_STREQ(m.prep_progress_text, "Installing toolchain from zip…");
    finish(m);
    if (pin == good) {
      ASSERT_EQ(fake_jobs().calls().size(), 1u);
      EXPECT_EQ(fake_jobs().calls()[0], "toolchain:0:" + zip) << "the path is one argument, byte for byte";
      EXPECT_EQ(m.toolchain_ready, 1);
    } else {
      EXPECT_TRUE(fake_jobs().calls().empty()) << "an archive that is not the pinned one is never handed on";
      // rfind with position 0 matches only at the start, so this tests the beginning of the
      // message and leaves the rest open.
      EXPECT_EQ(std::string(m.prep_message).rfind("The toolchain zip does not match the pinned release", 0), 0u)
          << m.prep_message;
      EXPECT_EQ(m.toolchain_ready, 0);
    }
  }
  // Had the name gone through a shell, its touch would have created this file in the working
  // directory.
  EXPECT_FALSE(file_exists("pwned"));
}

TEST_F(Jobs, TheToolchainStepsAnswers) {
  host.info.needs_toolchain = 1;
  // Not needed: ready at once.
  {
    TestHost plain;
    fake_jobs_install(plain.info);
    LauncherModel &m = plain.init(rom.c_str());
    EXPECT_EQ(m.toolchain_ready, 1);
    // Step 0 is set by hand so that the move to 1 is visible; with no toolchain needed the starter
    // only has to advance the wizard.
    m.setup_step = 0;
    launcher_model_start_ensure_toolchain(&m);
    EXPECT_EQ(m.setup_step, 1);
    EXPECT_EQ(m.info.toolchain_check_fn, nullptr) << "dropped without needs_toolchain";
  }
  // An existing toolchain found by the check.
  fake_jobs().toolchain_present = 1;
  LauncherModel &m = init();
  EXPECT_EQ(m.toolchain_ready, 1);
  // With the flag cleared, the starter runs the check again and finds the toolchain, so it sets
  // the flag and reports the existing one instead of installing.
  m.toolchain_ready = 0;
  launcher_model_start_ensure_toolchain(&m);
  EXPECT_EQ(m.toolchain_ready, 1);
  EXPECT_STREQ(m.prep_progress_text, "Using existing portable toolchain.");
  // No install callback.
  fake_jobs().toolchain_present = 0;
  host.info.ensure_toolchain_fn = nullptr;
  LauncherModel &n = init();
  launcher_model_start_ensure_toolchain(&n);
  EXPECT_STREQ(n.prep_message, "Toolchain install is not available in this build.");
  // The next part installs again, so the callback has to be put back before the next init copies
  // host.info.
  host.info.ensure_toolchain_fn = fake_ensure_toolchain;
  // An update: pinned download gives mode 2 and its texts; skip keeps the current one.
  host.info.toolchain_pinned_version = "v2";
  host.info.toolchain_sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  fake_jobs().toolchain_present = 1;
  // Returning 1 means that an update exists. The callback writes both versions into buffers the
  // launcher provides.
  host.info.toolchain_version_fn = [](char *installed, int32_t, char *latest, int32_t) -> int32_t {
    std::strcpy(installed, "v1");
    std::strcpy(latest, "v2");
    return 1;
  };
  LauncherModel &u = init();
  EXPECT_EQ(u.toolchain_update_available, 1);
  EXPECT_STREQ(u.toolchain_installed_version, "v1");
  EXPECT_STREQ(u.toolchain_latest_version, "v2");
  // A working toolchain is present, and the step is still blocked: an offered update must be
  // installed or skipped first.
  EXPECT_EQ(launcher_model_can_advance_toolchain(&u), 0);
  launcher_model_skip_toolchain_update(&u);
  EXPECT_EQ(u.toolchain_update_skipped, 1);
  EXPECT_EQ(u.setup_step, 1);
  EXPECT_STREQ(u.prep_progress_text, "Keeping current toolchain — continue with BIOS and disc.");
  EXPECT_EQ(launcher_model_can_advance_toolchain(&u), 1);
  // Takes the skip back, so that the same model can now go the other way and install the update.
  u.toolchain_update_skipped = 0;
  launcher_model_set_toolchain_auto_download(&u, 1);
  launcher_model_start_ensure_toolchain(&u);
  ASSERT_EQ(u.job_running, 1);
  EXPECT_STREQ(u.prep_title, "Updating build tools…");
  EXPECT_STREQ(u.prep_progress_text, "Downloading toolchain update…");
  finish(u);
  // The mode tells the host what to do: 2 is an update by download, 1 a first download, and 0 an
  // install from the chosen zip.
  EXPECT_EQ(fake_jobs().calls().back(), "toolchain:2:(null)");
  EXPECT_EQ(u.toolchain_update_available, 0);
  // A version callback that answers no update copies only the texts it knows.
  host.info.toolchain_version_fn = [](char *installed, int32_t, char *, int32_t) -> int32_t {
    std::strcpy(installed, "v1");
    return 0;
  };
  LauncherModel &v = init();
  EXPECT_EQ(v.toolchain_update_available, 0);
  EXPECT_STREQ(v.toolchain_installed_version, "v1");
  // The callback left this buffer alone, so the empty text shows that the buffers are cleared
  // before the call.
  EXPECT_STREQ(v.toolchain_latest_version, "");
}

TEST_F(Jobs, StartUpOfTheWizardAndTheToolchain) {
  host.info.needs_toolchain = 1;
  // The host's status line becomes the progress text at start, with a fraction of -1 because no
  // job is running.
  host.info.toolchain_status_fn = [] { return "Toolchain missing: run setup."; };
  // No media: the wizard opens, on the toolchain step while no toolchain is ready.
  LauncherModel &m = host.init(nullptr);
  EXPECT_EQ(m.setup_wizard_open, 1);
  EXPECT_EQ(m.setup_step, 0);
  EXPECT_STREQ(m.prep_progress_text, "Toolchain missing: run setup.");
  EXPECT_FLOAT_EQ(m.prep_progress, -1.0f);
  // Media present, toolchain ready: closed, step 1.
  fake_jobs().toolchain_present = 1;
  LauncherModel &n = init();
  // Both conditions have to hold for a closed wizard: media is there and the toolchain was found.
  EXPECT_EQ(n.setup_wizard_open, 0);
  EXPECT_EQ(n.setup_step, 1);
  // The host asks for the wizard at start in any case.
  host.info.setup_wizard_at_start = 1;
  LauncherModel &o = init();
  // The request alone opens the wizard. The step still follows the toolchain, so a ready one skips
  // step 0.
  EXPECT_EQ(o.setup_wizard_open, 1);
  EXPECT_EQ(o.setup_step, 1);
}

// ---- setup gates

TEST_F(Jobs, TheBiosPreparationBlockerInOrder) {
  host.info.bios_required = 1;
  // The verdict asks for a preparation and does not say that the BIOS is ready, which is what puts
  // the model into the state all the blockers below depend on.
  host.info.bios_check_fn = [](const char *, LauncherBiosVerdict *v) -> int32_t {
    v->needs_prepare = 1;
    return 1;
  };
  std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s", rom.c_str());
  LauncherModel &m = init();
  ASSERT_EQ(m.bios_needs_prepare, 1);
  EXPECT_EQ(launcher_model_setup_needs_bios_regen(&m), 1);
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&m), nullptr) << "a BIOS preparation exists";
  EXPECT_EQ(launcher_model_can_start_bios_regen(&m), 1);
  // A running job comes first in the order, ahead of any question about callbacks or the disc.
  m.job_running = 1;
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m), "Wait for the current job to finish");
  m.job_running = 0;
  // The model has its own copy of the descriptor, so a change to m.info acts at once without a new
  // init. With the BIOS job gone, the disc preparation still counts as a way to do the work.
  m.info.bios_prepare_fn = nullptr;
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&m), nullptr);
  // Now neither way is left, and the reason changes to the missing generator.
  m.info.prepare_disc_progress_fn = nullptr;
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m), "Generate is unavailable (project/SDK not found)");
  // The variant without progress is enough to lift that reason, so the next one in the order shows
  // up: a size text of "--" is read as no disc image.
  m.info.prepare_disc_fn = fake_prepare_disc_plain;
  std::strcpy(m.rom_size_text, "--");
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(&m), "Select a disc image first");
  EXPECT_EQ(launcher_model_can_start_bios_regen(&m), 0);
  // Once nothing needs preparing, the reason disappears although the disc still counts as missing,
  // so this question is asked before all the others.
  m.bios_needs_prepare = 0;
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(&m), nullptr) << "nothing to prepare";
  EXPECT_EQ(launcher_model_setup_needs_bios_regen(&m), 0);
}

TEST_F(Jobs, WhenSetupMayFinish) {
  host.info.bios_required = 1;
  host.info.bios_check_fn = [](const char *, LauncherBiosVerdict *v) -> int32_t {
    v->ok = 1;
    return 1;
  };
  std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s", rom.c_str());
  host.info.setup_requires_prepare = 1;
  LauncherModel &m = init();
  ASSERT_EQ(m.bios_ready, 1);
  EXPECT_EQ(launcher_model_setup_media_confirm_only(&m), 0) << "a preparation is required";
  EXPECT_EQ(launcher_model_can_finish_setup(&m), 0) << "nothing prepared yet";
  // With this flag the last condition is met. From here on m can finish, and each row below takes
  // away exactly one condition.
  m.setup_prepared = 1;
  EXPECT_EQ(launcher_model_can_finish_setup(&m), 1);
  struct {
    const char *what;
    std::function<void(LauncherModel &)> change;
  } blockers[] = {
      {"job running", [](LauncherModel &x) { x.job_running = 1; }},
      {"no media", [](LauncherModel &x) { x.rom_present = 0; }},
      {"empty path", [](LauncherModel &x) { x.rom_path[0] = 0; }},
      {"BIOS not ready", [](LauncherModel &x) { x.bios_ready = 0; }},
      {"not prepared", [](LauncherModel &x) { x.setup_prepared = 0; }},
  };
  for (const auto &b : blockers) {
    // Every row works on its own copy, so a condition broken by one row cannot hide the effect of
    // the next.
    LauncherModel copy = m;
    b.change(copy);
    EXPECT_EQ(launcher_model_can_finish_setup(&copy), 0) << b.what;
    launcher_model_finish_setup(&copy);
  }
  m.setup_wizard_open = 1;
  std::strcpy(m.prep_message, "old");
  // Finishing closes the wizard and drops the message left over from an earlier step.
  launcher_model_finish_setup(&m);
  EXPECT_EQ(m.setup_wizard_open, 0);
  EXPECT_STREQ(m.prep_message, "");
  // With the requirement gone, a ready BIOS and present media are enough, so the wizard only asks
  // the user to confirm them.
  host.info.setup_requires_prepare = 0;
  LauncherModel &c = init();
  EXPECT_EQ(launcher_model_setup_media_confirm_only(&c), 1);
}

TEST_F(Jobs, EveryDiscOfASetMustOpen) {
  const std::string d1 = dir + "/d1.cue", d2 = dir + "/d2.cue";
  ASSERT_TRUE(write_file(d1, "1"));
  // The second disc is named but its file does not exist yet, so the set is incomplete although
  // the chosen image opens.
  host.disc(1, "Disc 1", d1).disc(2, "Disc 2", d2).bind_discs(2);
  LauncherModel &m = init();
  ASSERT_EQ(m.disc_count, 2);
  EXPECT_EQ(launcher_model_can_finish_setup(&m), 0);
  ASSERT_TRUE(write_file(d2, "2"));
  // The same model gives the new answer without another init, so the discs are looked up on disk
  // at each call.
  EXPECT_EQ(launcher_model_can_finish_setup(&m), 1);
}

// ---- the BIOS flow's continuation

struct Continuation : Jobs {
  std::string old_bios = dir + "/openbios.bin", retail = dir + "/retail.bin";
  void SetUp() override {
    // The base has to run first: it resets the fakes, writes the disc image and installs the
    // callbacks that the lines below add to.
    Jobs::SetUp();
    ASSERT_TRUE(write_file(old_bios, "o"));
    ASSERT_TRUE(write_file(retail, "r"));
    host.info.bios_required = 1;
    host.info.bios_name = "BIOS";
    host.info.bios_check_fn = [](const char *path, LauncherBiosVerdict *v) -> int32_t {
      v->ok = 1;
      // The check goes by the path alone: anything with "retail" in it needs a preparation, and
      // openbios.bin is ready as it is.
      v->needs_prepare = std::strstr(path, "retail") != nullptr;
      return 1;
    };
    std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s", old_bios.c_str());
  }
};

TEST_F(Continuation, AcceptingARetailBiosInTheWizardPreparesItAndAFailureGoesBack) {
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    fake_jobs().reset();
    fake_jobs().job[5].answer = answer;
    LauncherModel &m = init();
    m.setup_wizard_open = 0;
    // This request does not switch at once. It opens a prompt because the new BIOS needs work, and
    // the accept call below carries on from there.
    launcher_model_request_bios_path(&m, retail.c_str());
    ASSERT_EQ(m.bios_switch_prompt, 1);
    m.bios_prompt_from_wizard = 1;  // the prompt came from the wizard
    launcher_model_bios_confirm_accept(&m);
    // The wizard stays closed while the job runs; it reopens only when the outcome is taken, as
    // the later check shows.
    EXPECT_EQ(m.setup_wizard_open, 0);
    EXPECT_EQ(m.bios_switch_prompt, 0);
    ASSERT_EQ(m.job_running, 1);
    EXPECT_STREQ(m.prep_title, "Prepare this BIOS");
    finish(m);
    EXPECT_EQ(fake_jobs().calls()[0], "bios:" + retail);
    // The old path was saved for the switch. Success keeps the new BIOS and failure puts the old
    // one back, and in both cases the saved copy is dropped so that no later failure can restore
    // it.
    EXPECT_STREQ(m.settings.bios_path, answer ? retail.c_str() : old_bios.c_str());
    EXPECT_EQ(m.bios_previous_saved, 0);
    EXPECT_EQ(m.setup_wizard_open, 1) << "the wizard was the origin";
    EXPECT_EQ(m.setup_step, 1);
    EXPECT_STREQ(m.prep_message, answer ? "" : "BIOS prepare failed.");
  }
}

TEST_F(Continuation, WithoutABiosJobTheToolchainOrTheDiscComesNext) {
  // This stays null for the whole test, so each part below has to find another way to go on: the
  // toolchain step, the disc preparation or the way back.
  host.info.bios_prepare_fn = nullptr;
  host.info.needs_toolchain = 1;
  // No toolchain: the wizard reopens on the toolchain step.
  LauncherModel &m = init();
  launcher_model_request_bios_path(&m, retail.c_str());
  m.bios_prompt_from_wizard = 1;
  launcher_model_bios_confirm_accept(&m);
  // Without a toolchain no job can start, so the flow stops at step 0, where the user can install
  // one.
  EXPECT_EQ(m.job_running, 0);
  EXPECT_EQ(m.setup_wizard_open, 1);
  EXPECT_EQ(m.setup_step, 0);
  // Without the wizard as origin the previous BIOS comes back.
  LauncherModel &n = init();
  n.setup_wizard_open = 0;
  launcher_model_request_bios_path(&n, retail.c_str());
  launcher_model_bios_confirm_accept(&n);
  // Nothing can prepare the new BIOS from here, and no wizard is there to continue in, so keeping
  // it would leave a BIOS that cannot be played.
  EXPECT_STREQ(n.settings.bios_path, old_bios.c_str());
  EXPECT_EQ(n.setup_wizard_open, 0);
  // A toolchain and a disc: the generate path starts the disc preparation with the new BIOS.
  fake_jobs().toolchain_present = 1;
  fake_jobs().job[0].out_path = rom;
  LauncherModel &o = init();
  o.setup_wizard_open = 0;
  launcher_model_request_bios_path(&o, retail.c_str());
  launcher_model_bios_confirm_accept(&o);
  // The disc preparation takes over the BIOS job's part. A failure would have restored the old
  // BIOS, as in the test above.
  ASSERT_EQ(o.job_running, 1);
  finish(o);
  EXPECT_EQ(fake_jobs().calls().back(), "prepare:" + rom);
  EXPECT_STREQ(o.settings.bios_path, retail.c_str()) << "the preparation succeeded: the new BIOS stays";
  // The same from the PLAY prompt's "Generate" with the retail BIOS already chosen.
  LauncherModel &g = init();
  g.setup_wizard_open = 0;
  // The direct setter opens no prompt, so the unprepared BIOS is now the current one and PLAY is
  // blocked until it has been dealt with.
  launcher_model_set_bios_path(&g, retail.c_str());
  ASSERT_EQ(launcher_model_bios_blocks_play(&g), 1);
  launcher_model_bios_play_prompt(&g);
  launcher_model_bios_play_generate(&g);
  EXPECT_EQ(g.bios_play_prompt, 0);
  ASSERT_EQ(g.job_running, 1);
  finish(g);
  EXPECT_EQ(fake_jobs().calls().back(), "prepare:" + rom);
  // No disc callback either: back to the previous BIOS and the wizard's step 1.
  host.info.prepare_disc_progress_fn = nullptr;
  LauncherModel &p = init();
  p.setup_wizard_open = 0;
  launcher_model_request_bios_path(&p, retail.c_str());
  launcher_model_bios_confirm_accept(&p);
  EXPECT_STREQ(p.settings.bios_path, old_bios.c_str());
  // Unlike the case without a toolchain, the wizard opens although it was not the origin, and on
  // step 1, because the toolchain is ready.
  EXPECT_EQ(p.setup_wizard_open, 1);
  EXPECT_EQ(p.setup_step, 1);
  // "Generate" of the PLAY prompt without the setup flow only puts the previous BIOS back.
  TestHost plain;
  plain.info.bios_required = 1;
  LauncherModel &q = plain.init(rom.c_str());
  // The prompt and the saved path are set by hand, since this host has no check callback that
  // would lead here through the ordinary calls.
  q.bios_play_prompt = 1;
  q.bios_previous_saved = 1;
  launcher_copy_text(q.bios_previous_path, sizeof q.bios_previous_path, old_bios.c_str());
  launcher_model_bios_play_generate(&q);
  EXPECT_EQ(q.bios_play_prompt, 0);
  EXPECT_STREQ(q.settings.bios_path, old_bios.c_str());
}

// ---- sidecars

std::string read_or_none(const std::string &path) { return file_exists(path) ? read_file_bytes(path) : "(none)"; }

TEST_F(Jobs, SidecarsBesideTheGameTheProgramAndTheBuild) {
  // Here the launcher writes the files itself, into three folders: the working directory, the one
  // of the running program and the one of the built program.
  host.info.host_keeps_sidecars = 0;
  host.info.bios_required = 1;
  const std::string work = dir + "/work", build = dir + "/build";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(build.c_str(), 0755), 0);
  const std::string d1 = dir + "/d1.cue", d3 = dir + "/d3.cue";
  ASSERT_TRUE(write_file(d1, "1"));
  ASSERT_TRUE(write_file(d3, "3"));
  host.disc(1, "Disc 1", d1).disc(2, "Disc 2", dir + "/missing.cue").disc(3, "Disc 3", d3).bind_discs(3);
  struct Saved {
    int calls = 0, count = 0;
    std::vector<std::string> paths;
    std::string bios;
  };
  // The callback is a plain function pointer and cannot capture, so the record reaches it through
  // setup_user. It is static and therefore cleared before use.
  static Saved saved;
  saved = Saved();
  host.info.setup_user = &saved;
  host.info.save_discs_fn = [](void *user, const char *const *paths, int32_t count, const char *bios) -> int32_t {
    auto *s = static_cast<Saved *>(user);
    s->calls++;
    s->count = count;
    for (int i = 0; i < count; i++) s->paths.push_back(paths[i]);
    s->bios = bios;
    // An unusual value, so that the 7 returned further down can only have come through from this
    // callback.
    return 7;
  };
  char exe_dir[1024];
  ASSERT_TRUE(launcher_executable_dir(exe_dir, sizeof exe_dir));
  {
    // Makes work the current directory, the first of the three targets, until the end of the
    // block.
    InFolder in(work);
    std::snprintf(host.settings.bios_path, sizeof host.settings.bios_path, "%s/b.bin", dir.c_str());
    LauncherModel &m = init();
    // Only the folder of this path matters. The program itself is never created.
    launcher_copy_text(m.built_program_path, sizeof m.built_program_path, (build + "/game2").c_str());
    EXPECT_EQ(lm_persist_setup_sidecars(&m), 7);
    for (const std::string &d : {work, std::string(exe_dir), build}) {
      SCOPED_TRACE(d);
      EXPECT_EQ(read_or_none(d + "/rom.cfg"), rom + "\n");
      // Disc 1 is the chosen image; the second disc cannot be found: an empty line.
      EXPECT_EQ(read_or_none(d + "/disc.cfg"), rom + "\n\n" + d3 + "\n");
      EXPECT_EQ(read_or_none(d + "/bios.cfg"), dir + "/b.bin\n");
    }
    // Three folders are written, but the host is told once.
    EXPECT_EQ(saved.calls, 1);
    ASSERT_EQ(saved.count, 3);
    // The callback gets the configured path of the second disc even though it is missing, while
    // disc.cfg has an empty line for it. Both keep disc 3 in third place.
    EXPECT_EQ(saved.paths[1], dir + "/missing.cue");
    EXPECT_EQ(saved.bios, dir + "/b.bin");
    // Empty values remove the files.
    m.rom_path[0] = 0;
    m.settings.bios_path[0] = 0;
    m.disc_count = 0;
    lm_persist_setup_sidecars(&m);
    for (const std::string &d : {work, std::string(exe_dir), build})
      for (const char *f : {"/rom.cfg", "/disc.cfg", "/bios.cfg"}) EXPECT_FALSE(file_exists(d + f)) << d << f;
  }
  // A host that keeps its own sidecars gets only its callback.
  host.info.host_keeps_sidecars = 1;
  // The descriptor points into these lists, so its pointer and count have to be reset together
  // with them.
  host.disc_texts.clear();
  host.discs.clear();
  host.info.discs = nullptr;
  host.info.disc_count = 0;
  // A static can be used inside a lambda without a capture, which a callback passed as a plain
  // function pointer needs.
  static std::string setup_media;
  host.info.save_setup_fn = [](void *, const char *media, const char *bios) -> int32_t {
    setup_media = std::string(media) + "|" + bios;
    return 1;
  };
  InFolder in(work);
  LauncherModel &k = init();
  // The 1 comes from save_setup_fn and not the 7 from save_discs_fn, which is still installed:
  // without a disc list the host gets the single image and the BIOS instead.
  EXPECT_EQ(lm_persist_setup_sidecars(&k), 1);
  EXPECT_EQ(setup_media, rom + "|" + dir + "/b.bin");
  // The earlier removal left work empty, so a rom.cfg found here could only have been written by
  // this last call.
  EXPECT_FALSE(file_exists(work + "/rom.cfg"));
}

}  // namespace
