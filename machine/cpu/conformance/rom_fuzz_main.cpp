// Random ROMs through the bare_pc binary on every model: each run must end
// by HLT or its instruction budget (exit status 0, 1 or 3) within 5 s, with
// no signal and no sanitizer report.
//   rom_fuzz --bare-pc=BIN [--seconds=S] [--cases=N] [--seed=N] [--replay=ROM]
// A ROM that found something is kept in rom_fuzz-findings/seed-N/case-M.rom.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "machine/cpu/conformance/model_option.h"
#include "testing/binary_fuzz.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Rng = std::mt19937_64;

// Wall-clock limit for one child. The finding text in run() spells out the 5 s itself, so the two
// must change together.
constexpr int kTimeLimitMs = 5000;

// Pure noise; noise behind a reset vector that jumps into it; a short
// image (the reset vector is then whatever its last bytes are); code
// made of a few opcodes over and over (loops, string instructions, far
// jumps, interrupts through a zero vector table).
std::vector<uint8_t> random_rom(Rng& r) {
  // The number and order of draws from r decide what a seed reproduces: one more draw here changes
  // the ROMs that follow.
  std::vector<uint8_t> rom;
  switch (r() % 4) {
    case 0:
      rom.resize(0x10000);
      for (auto& b : rom) b = uint8_t(r());
      break;
    case 1: {
      rom.assign(0x10000, 0);
      for (size_t i = 0; i < 0x1000; ++i) rom[i] = uint8_t(r());
      // EA takes the offset first and then the segment, each low byte first, so 00 F0 is segment
      // F000h. The noise begins at offset 0 of the image, where this jump lands.
      const uint8_t reset[] = {0xEA, 0x00, 0x00, 0x00, 0xF0};  // JMP F000:0000
      std::memcpy(rom.data() + 0xFFF0, reset, sizeof reset);
      break;
    }
    case 2:
      // The 1 + rules out an empty image: sizes run from 1 to 4096 bytes.
      rom.resize(1 + r() % 4096);
      for (auto& b : rom) b = uint8_t(r());
      break;
    default: {
      static constexpr uint8_t kOps[] = {0xF3, 0xA5, 0xAB, 0xE2, 0xFE, 0xCD, 0xCF, 0xEA, 0xFF,
                                         0x8E, 0x0F, 0x9D, 0xF4, 0xFB, 0x66, 0x67, 0xC4, 0x62};
      rom.resize(0x10000);
      for (auto& b : rom) b = r() % 2 ? kOps[r() % std::size(kOps)] : uint8_t(r());
      break;
    }
  }
  return rom;
}

// The early returns in run() leave status at 0, so finding alone tells whether a run was good.
struct Verdict {
  std::string finding;  // empty: none
  int status = 0;
};

// Starts bare_pc as a child and polls it until it ends or its time is up. Its stdout goes to the
// file out and its stderr to out + ".err"; the next run overwrites both.
Verdict run(const std::string& bare_pc, const std::string& rom, const char* model,
            const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    // 126 here and 127 below lie outside the accepted statuses, so a failed redirection or a
    // missing binary is reported as a finding.
    if (!freopen(out.c_str(), "w", stdout) || !freopen((out + ".err").c_str(), "w", stderr)) _exit(126);
    execl(bare_pc.c_str(), bare_pc.c_str(), rom.c_str(), "--cpu", model, "--budget", "200000",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Verdict v;
  if (pid < 0) {
    v.finding = "cannot start bare_pc: fork failed";
    return v;
  }
  auto start = std::chrono::steady_clock::now();
  int ws = 0;
  for (;;) {
    // WNOHANG makes waitpid return 0 while the child still runs, which lets the loop look at the
    // clock. An interrupted call is simply repeated.
    pid_t got = waitpid(pid, &ws, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      v.finding = "cannot wait for bare_pc: waitpid failed";
      return v;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kTimeLimitMs)) {
      // The blocking wait after the kill reaps the child, so no zombies pile up and nothing still
      // writes to the output files when the next run starts.
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      v.finding = "no end within 5 s";
      return v;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::ifstream e(out + ".err", std::ios::binary);
  std::string err((std::istreambuf_iterator<char>(e)), {});
  // Without WUNTRACED only ended children are reported, so one that did not exit was killed by a
  // signal: SIGSEGV, 11, gives 139.
  v.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  // The report is looked for first because a sanitizer may end the process by a status or by a
  // signal, and its text says more than either.
  if (binary_fuzz::sanitizer_report(err)) v.finding = "sanitizer report:\n" + err.substr(0, 4000);
  else if (WIFSIGNALED(ws)) v.finding = "died of signal " + std::to_string(WTERMSIG(ws));
  else if (v.status != 0 && v.status != 1 && v.status != 3)
    v.finding = "exit status " + std::to_string(v.status) + ": " + err;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bare_pc;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    // This option is taken out here, 10 being the length of its prefix; the others go on to the
    // shared parser behind argv[0].
    if (!strncmp(argv[i], "--bare-pc=", 10)) bare_pc = argv[i] + 10;
    else rest.push_back(argv[i]);
  }
  if (bare_pc.empty()) {
    fprintf(stderr, "usage: rom_fuzz --bare-pc=BIN [--seconds=S] [--cases=N] [--seed=N] [--replay=ROM]\n");
    return 2;
  }
  binary_fuzz::Options o = binary_fuzz::parse_options(int(rest.size()), rest.data());
  tessera_testing::TempDir dir;
  const std::string out = (fs::path(dir.path()) / "out").string();
  if (!o.replay.empty()) {
    int worst = 0;
    for (machine::Model m : machine::all_models()) {
      const char* model = machine::model_name(m);
      Verdict v = run(bare_pc, o.replay, model, out);
      printf("--cpu %s: status %d, %s\n", model, v.status, v.finding.empty() ? "no finding" : v.finding.c_str());
      // The loop goes on after a finding, so the output shows which models share it.
      worst |= !v.finding.empty();
    }
    return worst;
  }
  Rng rng(o.seed);
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  unsigned long runs = 0, findings = 0, by_status[4] = {};
  const std::string rom = (fs::path(dir.path()) / "case.rom").string();
  // A case count, if given, overrides the time. The clock is read only between runs, so the last
  // run may end after the limit.
  while (o.cases ? runs < o.cases : elapsed() < o.seconds) {
    std::vector<uint8_t> bytes = random_rom(rng);
    // The temporary stream closes at the end of this statement, so the whole ROM is in the file
    // before the child opens it.
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto& models = machine::all_models();
    // The models take turns by run number: case M uses models[(M - 1) % size], so with four models
    // case 6 runs on models[1].
    const char* model = machine::model_name(models[runs % models.size()]);
    Verdict v = run(bare_pc, rom, model, out);
    ++runs;
    if (v.status >= 0 && v.status < 4) ++by_status[v.status];
    if (v.finding.empty()) continue;
    ++findings;
    fs::path kept = fs::path("rom_fuzz-findings") / ("seed-" + std::to_string(o.seed));
    std::error_code ec;
    fs::create_directories(kept, ec);
    kept /= "case-" + std::to_string(runs) + ".rom";
    fs::copy_file(rom, kept, fs::copy_options::overwrite_existing, ec);
    printf("FINDING in case %lu (--cpu %s): %s\n  ROM kept in %s\n", runs, model, v.finding.c_str(),
           kept.c_str());
    // Emptying the buffer before the next fork keeps the child, which inherits a copy, from
    // writing the text again when it reopens stdout.
    fflush(stdout);
  }
  // Status 2 has no column because run() makes a finding of it.
  printf("rom_fuzz: %lu ROMs in %.1f s (seed %lu): %lu halted, %lu out of budget, %lu halted "
         "with interrupts on; %lu findings\n",
         runs, elapsed(), o.seed, by_status[0], by_status[1], by_status[3], findings);
  return findings ? 1 : 0;
}
