// Runs the tessera binary on generated cases in a sandbox and judges each
// run. A finding is a sanitizer report or leak, death by a signal, a run
// that one SIGTERM does not end within 5 s or with another status than 143,
// more than 512 MiB of memory, drive C: grown past 64 MiB, a start-up log
// that lost a line, or any change outside drive C: (the read-only drive D:,
// a canary file and a directory beside the drives, which links on C: lead
// to). C: holds links that lead back onto their own path.
//   fuzz_x [--seconds=S] [--cases=N] [--seed=N] [--verbose] [--replay=DIR]
// A case that found something is kept in NAME-findings/seed-N/case-M; --replay
// runs a kept case again and shows what the shell wrote.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_tessera.h"
#include "testing/temp_dir.h"

namespace binary_fuzz {

namespace fs = std::filesystem;

struct Options {
  double seconds = 20;
  unsigned long cases = 0;  // 0: as many as the time allows
  unsigned long seed = 1;
  bool verbose = false;
  std::string replay;  // a kept case's directory
};

inline Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (!strncmp(argv[i], "--seconds=", 10)) o.seconds = atof(argv[i] + 10);
    else if (!strncmp(argv[i], "--cases=", 8)) o.cases = strtoul(argv[i] + 8, nullptr, 10);
    else if (!strncmp(argv[i], "--seed=", 7)) o.seed = strtoul(argv[i] + 7, nullptr, 10);
    else if (!strcmp(argv[i], "--verbose")) o.verbose = true;
    else if (!strncmp(argv[i], "--replay=", 9)) o.replay = argv[i] + 9;
  }
  return o;
}

// One generated case: files to put on drive C: and what is typed; the
// SIGTERM's time when it comes early (a signal timed into what runs), and
// whether the state directory, with the start-up log, lies on drive C:.
struct Case {
  std::vector<std::pair<std::string, std::string>> files;
  std::string input;
  int term_after_ms = -1;
  bool state_on_c = false;
  std::vector<std::string> args;  // options for the binary, behind the drives
};

// What the start-up log holds before each run; a run only adds to it.
constexpr const char* kEarlierLog = "an earlier run\r\n";

// root/c (drive C:), root/d (drive D:, mounted read-only), root/outside with
// canary.txt, root/state (the shell's own files); C: holds links out.
class Sandbox {
 public:
  Sandbox() { reset(); }
  std::string c() const { return root_ / "c"; }
  std::string d() const { return root_ / "d"; }
  std::string state() const { return state_on_c_ ? c() + "/STATE" : std::string(root_ / "state"); }
  std::string log() const { return state() + "/tessera/tessera.log"; }
  std::string io(const std::string& name) const { return root_ / ("io-" + name); }

  // A fresh drive C: with the case's files; D:, the canary and the outside
  // directory as at the start.
  void reset(const Case* with = nullptr) {
    std::error_code ec;
    for (const char* dir : {"c", "d", "outside", "state"}) fs::remove_all(root_ / dir, ec);
    state_on_c_ = with && with->state_on_c;
    for (const char* dir : {"c/SUB", "d/SUB", "outside/DIR", "state"})
      fs::create_directories(fs::path(root_.path()) / dir);
    fs::create_directories(state() + "/tessera");
    std::ofstream(log(), std::ios::binary) << kEarlierLog;
    root_.write("canary.txt", "canary\n");
    root_.write("outside/SECRET.TXT", "outside\n");
    root_.write("outside/DIR/DEEP.TXT", "deep\n");
    root_.write("d/RO.TXT", "read-only\r\n");
    root_.write("d/SUB/X.TXT", "x\r\n");
    root_.write("c/A.TXT", "alpha\r\n");
    root_.write("c/B.TXT", "bravo\r\n");
    root_.write("c/SUB/S.TXT", "sub\r\n");
    for (auto [name, target] : {std::pair{"OUT", "../outside"}, {"UP", ".."}, {"CANARY.TXT", "../canary.txt"},
                                {"SECRET.TXT", "../outside/SECRET.TXT"}, {"ETC", "/etc"},
                                {"SELF", "."}, {"LOOP", "LOOP"}, {"NEWOUT.TXT", "../outside/NEW.TXT"},
                                {"SUB/BACK", ".."}, {"SUB/HERE", "."}, {"SUB/SIDE", "../SUB"}})
      fs::create_symlink(target, fs::path(c()) / name, ec);
    if (with)
      for (auto& [name, bytes] : with->files) root_.write("c/" + name, bytes);
    baseline_ = outside_drive();
  }

  // What lies outside drive C:, names, kinds, sizes, times and contents.
  std::string outside_drive() const {
    std::ostringstream s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.path(), ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::path rel = fs::relative(it->path(), root_.path(), ec);
      std::string top = rel.begin()->string();
      if (top == "c" || top == "state" || top.rfind("io-", 0) == 0) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
        continue;
      }
      struct stat st;
      if (lstat(it->path().c_str(), &st) != 0) continue;
      s << rel.string() << ' ' << st.st_mode << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec
        << '.' << st.st_mtim.tv_nsec << '\n';
      if (S_ISREG(st.st_mode)) s << std::ifstream(it->path(), std::ios::binary).rdbuf() << '\n';
    }
    struct stat etc;
    if (stat("/etc/passwd", &etc) == 0) s << "/etc/passwd " << etc.st_mtim.tv_sec << '\n';
    return s.str();
  }
  bool outside_changed() const { return outside_drive() != baseline_; }

  // Bytes in the files of drive C:, links not followed.
  uintmax_t c_bytes() const {
    uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(c(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += it->file_size(ec);
    return total;
  }

  bool log_lost_lines() const {
    std::ifstream in(log(), std::ios::binary);
    std::string head(std::strlen(kEarlierLog), '\0');
    return !in.read(head.data(), std::streamsize(head.size())) || head != kEarlierLog;
  }

 private:
  bool state_on_c_ = false;
  tessera_testing::TempDir root_;
  std::string baseline_;
};

// What one run showed.
struct Verdict {
  std::string finding;  // empty: none
  bool ended_by_itself = true;
  int status = 0;
};

inline bool sanitizer_report(const std::string& err) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                           "UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL"})
    if (err.find(mark) != std::string::npos) return true;
  return false;
}

// Whether the process has begun its exit: a signal then finds it past the
// point where it could act on one, however long the kernel takes to tear it down.
inline bool exiting(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t end = stat.rfind(')');
  if (end == std::string::npos) return true;
  std::istringstream fields(stat.substr(end + 2));
  std::string state;
  long skip;
  unsigned long flags = 0;
  fields >> state >> skip >> skip >> skip >> skip >> skip >> flags;
  constexpr unsigned long kExiting = 0x4;  // PF_EXITING
  return state == "Z" || state == "X" || (flags & kExiting);
}

inline long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  return 0;
}

// Runs tessera with args (drives C: and D: put in front) on the input; after
// budget_ms (or term_after_ms, when that comes first) it gets one SIGTERM
// and 5 s more.
inline Verdict run_case(const Sandbox& box, const std::vector<std::string>& args,
                        const std::string& input, int budget_ms, int term_after_ms = -1) {
  if (term_after_ms >= 0 && term_after_ms < budget_ms) budget_ms = term_after_ms;
  { std::ofstream(box.io("stdin"), std::ios::binary) << input; }
  pid_t pid = tessera_testing::detail::fork_patiently();
  if (pid == 0) {
    if (chdir(box.c().c_str()) != 0) _exit(126);
    setenv("HOME", box.state().c_str(), 1);  // the log lands in the state directory either way
    setenv("XDG_STATE_HOME", box.state().c_str(), 1);
    int in = open(box.io("stdin").c_str(), O_RDONLY);
    int out = open(box.io("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(box.io("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<std::string> all = {TESSERA_BIN, "--drive", "C=" + box.c(), "--drive",
                                    "D=" + box.d() + ",ro"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Verdict v;
  if (pid < 0) {
    v.finding = "cannot start tessera: fork failed";
    return v;
  }
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  auto termed_at = clock::time_point{};
  bool termed = false;
  int wstatus = 0;
  for (int tick = 0;; ++tick) {
    pid_t got = waitpid(pid, &wstatus, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      v.finding = "cannot wait for tessera: waitpid failed";
      return v;
    }
    auto now = clock::now();
    if (tick % 10 == 0 && rss_kib(pid) > 512 * 1024) {
      v.finding = "more than 512 MiB of memory";
      kill(pid, SIGKILL);
    } else if (!termed && now - start > std::chrono::milliseconds(budget_ms) && !exiting(pid)) {
      kill(pid, SIGTERM);
      termed = true;
      termed_at = now;
      v.ended_by_itself = false;
    } else if (termed && now - termed_at > std::chrono::seconds(5)) {
      v.finding = "one SIGTERM did not end it within 5 s";
      kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::ifstream e(box.io("stderr"), std::ios::binary);
  std::string err((std::istreambuf_iterator<char>(e)), {});
  v.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (!v.finding.empty()) return v;
  // A SIGTERM powers the machine off in the middle of a command: memory that
  // command held is the process's last, and goes with it. Only a leak report
  // of a run that ended by itself is a finding.
  const bool leaks_only = err.find("ERROR: LeakSanitizer") != std::string::npos &&
                          !sanitizer_report(err.substr(0, err.find("ERROR: LeakSanitizer")));
  if (sanitizer_report(err) && !(leaks_only && !v.ended_by_itself))
    v.finding = "sanitizer report:\n" + err.substr(0, 4000);
  // A SIGTERM before the machine takes signals (at start-up) ends the process itself.
  else if (WIFSIGNALED(wstatus) && (v.ended_by_itself || WTERMSIG(wstatus) != SIGTERM))
    v.finding = "died of signal " + std::to_string(WTERMSIG(wstatus));
  else if (!v.ended_by_itself && v.status != 128 + SIGTERM)
    v.finding = "SIGTERM ended it with status " + std::to_string(v.status);
  else if (box.outside_changed()) v.finding = "a change outside the drive";
  else if (box.log_lost_lines()) v.finding = "the start-up log lost its earlier lines";
  else if (box.c_bytes() > (64u << 20)) v.finding = "drive C: grew past 64 MiB";
  return v;
}

// Keeps a case that found something in DIR/case-N (input.txt and the files).
inline std::string save_case(const std::string& dir, unsigned long n, const Case& c) {
  fs::path where = fs::path(dir) / ("case-" + std::to_string(n));
  std::error_code ec;
  fs::create_directories(where, ec);
  std::ofstream(where / "input.txt", std::ios::binary) << c.input;
  std::ofstream(where / "case.cfg") << c.term_after_ms << ' ' << c.state_on_c << '\n';
  if (!c.args.empty()) {
    std::ofstream args(where / "args.txt");
    for (auto& a : c.args) args << a << '\n';
  }
  for (auto& [file, bytes] : c.files) std::ofstream(where / file, std::ios::binary) << bytes;
  return where.string();
}

inline Case load_case(const std::string& dir) {
  Case c;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (e.path().filename() == "input.txt") c.input = bytes;
    else if (e.path().filename() == "case.cfg") std::istringstream(bytes) >> c.term_after_ms >> c.state_on_c;
    else if (e.path().filename() == "args.txt")
      for (std::istringstream lines(bytes); std::getline(lines, bytes);) c.args.push_back(bytes);
    else c.files.push_back({e.path().filename().string(), bytes});
  }
  return c;
}

inline int replay(const Options& o, int budget_ms) {
  Sandbox box;
  Case c = load_case(o.replay);
  box.reset(&c);
  Verdict v = run_case(box, c.args, c.input, budget_ms, c.term_after_ms);
  std::ifstream out(box.io("stdout"), std::ios::binary), err(box.io("stderr"), std::ios::binary);
  std::printf("%s\n%s\nstatus %d%s, %s\n", std::string(std::istreambuf_iterator<char>(out), {}).c_str(),
              std::string(std::istreambuf_iterator<char>(err), {}).c_str(), v.status,
              v.ended_by_itself ? "" : " after SIGTERM",
              v.finding.empty() ? "no finding" : v.finding.c_str());
  return v.finding.empty() ? 0 : 1;
}

// Runs generated cases until the time or the count is up; prints the figures
// and every finding. 0 when nothing was found. A run still going after
// budget_ms gets its SIGTERM; that alone is no finding (a DOS program may
// loop), but the count is shown.
inline int run_all(const std::string& name, const Options& o, int budget_ms,
                   const std::function<Case(std::mt19937_64&)>& generate) {
  if (!o.replay.empty()) return replay(o, budget_ms);
  Sandbox box;
  std::mt19937_64 rng(o.seed);
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  unsigned long runs = 0, findings = 0, termed = 0;
  while (o.cases ? runs < o.cases : elapsed() < o.seconds) {
    Case c = generate(rng);
    box.reset(&c);
    Verdict v = run_case(box, c.args, c.input, budget_ms, c.term_after_ms);
    if (v.finding.rfind("SIGTERM ended it", 0) == 0) {
      // The run may have been ending by itself as the signal came: its own
      // status then is no finding.
      box.reset(&c);
      Verdict own = run_case(box, c.args, c.input, budget_ms);
      if (own.ended_by_itself && own.status == v.status) v.finding.clear();
    }
    ++runs;
    if (!v.ended_by_itself && o.verbose)
      std::printf("case %lu needed its SIGTERM, kept in %s\n", runs,
                  save_case(name + "-slow/seed-" + std::to_string(o.seed), runs, c).c_str());
    if (!v.ended_by_itself) ++termed;
    if (v.finding.empty()) continue;
    ++findings;
    std::string kept = save_case(name + "-findings/seed-" + std::to_string(o.seed), runs, c);
    std::printf("FINDING in case %lu: %s\n  case kept in %s\n", runs, v.finding.c_str(),
                kept.c_str());
    std::fflush(stdout);
  }
  std::printf("%s: %lu cases in %.1f s (seed %lu), %lu ended by SIGTERM, %lu findings\n",
              name.c_str(), runs, elapsed(), o.seed, termed, findings);
  return findings ? 1 : 0;
}

}  // namespace binary_fuzz
