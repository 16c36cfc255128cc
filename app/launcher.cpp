#include "app/launcher.h"
#include "app/startup_log.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "app/screen_file.h"
#include "app/shell_tail.h"
#include "app/temp_drive.h"
#include "dos/int86.h"
#include "dos/machine_link.h"
#include "machine/bios/pc.h"
#include "machine/bios/video.h"
#include "machine/frontends/run_machine.h"
#include "machine/kernel/console.h"
#include "machine/kernel/exec.h"
#include "machine/kernel/kernel.h"
#include "machine/kernel/process.h"
#include "machine/machine.h"
#include "messages/catalogue.h"
#include "rtl/process.h"
#include "shell/errexit.h"
#include "shell/session.h"
#include "shell/shell.h"

namespace {

constexpr uint8_t kDriveC = 2;
constexpr size_t kMaxTail = 126;  // the PSP's command tail, CR not counted
constexpr int kExitNoLog = 125;   // as the shell ends without its log

bool mount_all(machine::Machine& m, const LaunchOptions& opt, const std::string& zdrive,
               TempDrive& temp, std::string* error) {
  std::map<char, machine::MountOptions> drives = opt.drives;
  if (!drives.count('C')) drives['C'].host_dir = std::filesystem::current_path().string();
  if (!drives.count('Z')) {
    drives['Z'].host_dir = zdrive;
    drives['Z'].read_only = true;
  }
  for (const auto& [letter, mount] : drives) {
    std::string why;
    if (!m.kernel().fs().mount(letter, mount, &why)) {
      *error = std::string("cannot mount ") + letter + ": (" + mount.host_dir + "): " + why;
      return false;
    }
  }
  temp.mount_if_needed(m.kernel(), drives);
  m.kernel().fs().set_current_drive(kDriveC);
  return true;
}

// A program that starts COMMAND.COM gets the native shell again, as a new
// process with module state of its own and a block of the primary shell's
// size, while its parent waits.
void serve_secondary_shells(machine::Machine& m, uint16_t block_paras) {
  m.kernel().exec().add_native_program({dos_stub_executable(), [&m](uint16_t psp) {
    uint16_t caller = dos::shell_psp();
    dos::attach(&m, psp);
    int code = run_secondary_shell();
    dos::attach(&m, caller);
    return code;
  }, block_paras});
}

// PATH=Z:\, then the --env variables in order, a later one of a name
// replacing an earlier one.
std::vector<std::string> initial_environment(const LaunchOptions& opt) {
  std::vector<std::string> env = {"PATH=Z:\\"};
  for (const std::string& given : opt.env) {
    std::string v = opt.raw ? given : utf8_to_cp437(given);
    std::string name = v.substr(0, v.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    if (same != env.end()) *same = v;
    else env.push_back(v);
  }
  return env;
}

}  // namespace

std::string find_zdrive(const std::string& fallback) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::filesystem::path dir = std::filesystem::path(exe).parent_path();
    // Beside the binary in a build, under share/ where it is installed.
    for (const auto& z : {dir / "zdrive", dir / ".." / "share" / "tessera" / "zdrive"}) {
      std::error_code ec;
      if (std::filesystem::exists(z / "COMMAND.COM", ec)) return z.lexically_normal().string();
    }
  }
  return fallback;
}

int launch(const LaunchOptions& opt, const std::string& zdrive,
           const std::function<int()>& shell, std::string* error) {
  TempDrive temp;  // outlives the machine, whose files may be open in it
  machine::Machine m(opt.machine);
  if (!mount_all(m, opt, zdrive, temp, error)) return 2;
  std::string warning;
  if (!map_startup_log(m.kernel().fs(), opt.log, &warning, error)) return kExitNoLog;
  if (!warning.empty()) std::fprintf(stderr, "tessera: %s\n", warning.c_str());
  if (opt.clock && !m.pc().start_clock_at(*opt.clock)) {
    *error = "the --clock time is not a valid DOS date and time";
    return 2;
  }
  machine::FirstProcess first;
  first.program = "Z:\\COMMAND.COM";
  std::optional<std::string> tail = shell_tail(opt.shell_args, error);
  if (!tail) return 2;
  first.tail = *tail;
  if (!opt.raw) first.tail = utf8_to_cp437(first.tail);
  // DOS passes at most 126 characters; a command cut short would run as
  // something the user never typed.
  if (first.tail.size() > kMaxTail) {
    *error = "the shell arguments come to " + std::to_string(first.tail.size()) +
             " characters; DOS passes at most " + std::to_string(kMaxTail);
    return 2;
  }
  first.env = initial_environment(opt);
  size_t env_used = 0;
  for (const std::string& v : first.env) env_used += v.size() + 1;
  if (env_used + first.program.size() + 4 > machine::psp::kMaxEnvBytes) {
    *error = "the --env variables come to " + std::to_string(env_used) +
             " bytes; a DOS environment holds at most " + std::to_string(machine::psp::kMaxEnvBytes);
    return 2;
  }
  // Room beyond the variables for COMSPEC and what the user sets.
  first.env_bytes =
      uint16_t(std::clamp<size_t>(env_used + 512, 1024, machine::psp::kMaxEnvBytes));
  uint16_t psp = m.kernel().start_first_process(first);
  if (!psp) {
    *error = "no memory for the shell's process";
    return 2;
  }
  serve_secondary_shells(m, first.block_paras);
  m.kernel().console().ansi().set_enabled(opt.ansi);
  ScreenFile screen;
  if (!opt.screen_file.empty() && !screen.open(opt.screen_file, error)) return 2;

  machine::FrontendOptions fo;
  fo.raw_cp437 = opt.raw;
  fo.keep_crlf = opt.crlf;
  std::unique_ptr<machine::Frontend> fe = machine::attach_frontend(m, fo);
  int status = machine::run_machine(m, *fe, [&] {
    dos::attach(&m, psp);
    set_errexit(opt.errexit);
    int code;
    try {
      code = shell();
    } catch (const rtl::ProgramExit& e) {
      code = e.code;
    }
    // A shell that ends well reports the error level it leaves behind, so
    // that a script sees what its last program returned.
    return code ? code : last_exit_code & 0xFF;
  });
  m.pc().set_frontend(nullptr);
  dos::attach(nullptr, 0);
  if (!screen.write(m.pc().video(), error) && status == 0) status = 2;
  return status & 0xFF;
}
