// bare_pc: runs a CPU test ROM on a bare PC (see --help).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/cpu/conformance/bare_pc.h"
#include "machine/cpu/conformance/model_option.h"

using namespace machine;

namespace {

constexpr uint64_t kDefaultBudget = 100'000'000;
constexpr Model kDefaultModel = Model::i80286;

// Exit statuses.
enum { kHalted = 0, kBudget = 1, kUsage = 2, kHaltedInterruptsOn = 3 };

void help() {
  printf(
      "usage: bare_pc ROM [--cpu %s] [--budget N] [--trace N]\n"
      "\n"
      "Runs a CPU test ROM on a bare PC: the image (up to 64 KiB) ends at FFFFFh, the\n"
      "CPU starts from reset at F000:FFF0 with 1 MiB of RAM (and the 64 KiB above it\n"
      "on the 286) zeroed, and there is no BIOS, no DOS and no device but three ports:\n"
      "  E9h        each byte written is copied to standard output unchanged\n"
      "  80h, 190h  each byte written prints a line 'POST XX' (two hex digits),\n"
      "             on a line of its own\n"
      "Other ports read FFh and ignore writes; no interrupt arrives from outside.\n"
      "\n"
      "  --cpu MODEL   the CPU model (default %s)\n"
      "  --budget N    stop after N instructions (default %llu)\n"
      "  --trace N     at the end, CS:EIP and SS:ESP before each of the last N\n"
      "                instructions, to standard error\n"
      "\n"
      "Exit status: 0 HLT with interrupts off; 1 the budget ran out; 2 bad usage or\n"
      "ROM; 3 HLT with interrupts on (nothing can wake the CPU). How it ended goes to\n"
      "standard error.\n",
      model_list().c_str(), model_name(kDefaultModel), static_cast<unsigned long long>(kDefaultBudget));
}

// Returns the bad-usage status itself, so main can report a problem and leave in one statement:
// return usage(...).
int usage(const std::string& why) {
  fprintf(stderr, "bare_pc: %s\nusage: bare_pc ROM [--cpu %s] [--budget N] (--help for more)\n",
          why.c_str(), model_list().c_str());
  return kUsage;
}

// Runs one instruction at a time, then prints where the last `keep` ran.
BarePc::End traced_run(BarePc& pc, uint64_t budget, uint64_t keep) {
  // A ring of the last `keep` register states: instruction i goes to slot i % keep, over the one
  // `keep` instructions older. `keep` must not be 0, as it is the divisor; main comes here only
  // when the trace count is not 0.
  std::vector<Regs32> ring(keep);
  uint64_t n = 0;
  BarePc::End end = BarePc::End::Budget;
  while (n < budget && end == BarePc::End::Budget) {
    // Taken before the instruction runs, so that the trace shows where each one started, the final
    // HLT included.
    ring[n % keep] = pc.cpu().regs32();
    ++n;
    // With a budget of 1, End::Budget only means that the instruction ran without halting, so the
    // loop goes on; any other end stops it.
    end = pc.run(1);
  }
  // The ROM's text is still buffered in stdout; flushing it first keeps it ahead of the trace when
  // both streams go to the same place.
  fflush(stdout);
  // Oldest first. With n = 10 and keep = 4, i goes from 6 to 9 and reads slots 2, 3, 0, 1; with n
  // no larger than keep it starts at 0.
  for (uint64_t i = n > keep ? n - keep : 0; i < n; ++i) {
    const Regs32& r = ring[i % keep];
    fprintf(stderr, "bare_pc: trace %llu %04X:%08X SS:ESP %04X:%08X\n", static_cast<unsigned long long>(i), r.cs,
            unsigned(r.eip), r.ss, unsigned(r.esp));
  }
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  Model model = kDefaultModel;
  uint64_t budget = kDefaultBudget;
  uint64_t trace = 0;  // instructions kept for the trace
  std::string rom_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      help();
      return 0;
    } else if (a == "--cpu" || a == "--budget" || a == "--trace") {
      if (i + 1 >= argc) return usage(a + " needs a value");
      std::string v = argv[++i];
      if (a == "--cpu") {
        auto m = model_named(v);
        if (!m) return usage("no CPU model " + v + " in this build (" + model_list() + ")");
        model = *m;
      } else {
        char* end = nullptr;
        const uint64_t n = strtoull(v.c_str(), &end, 10);
        // strtoull takes an empty string as 0 and a negative number as a wrapped positive one, so
        // both are refused here; *end catches anything left after the digits, as in "10k".
        if (v.empty() || *end || v[0] == '-') return usage("bad number " + v + " for " + a);
        (a == "--budget" ? budget : trace) = n;
      }
    } else if (a.starts_with("-")) {
      return usage("unknown option " + a);
    } else if (!rom_path.empty()) {
      return usage("one ROM only");
    } else {
      rom_path = a;
    }
  }
  if (rom_path.empty()) return usage("no ROM given");
  std::ifstream in(rom_path, std::ios::binary);
  if (!in) return usage("cannot open " + rom_path + ": " + strerror(errno));
  std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return usage("cannot read " + rom_path);

  // Both callbacks below hold this by reference, so it must outlive the BarePc that calls them.
  bool line_open = false;  // text on stdout not yet ended by a newline
  BarePc::Output out;
  out.text = [&](uint8_t c) {
    putchar(c);
    line_open = c != '\n';
  };
  // Text "ab" followed by code 12h prints "ab", a newline, then "POST 12"; after text that ended
  // in a newline no blank line is added.
  out.post = [&](uint8_t code) {
    printf("%sPOST %02X\n", line_open ? "\n" : "", code);
    line_open = false;
  };
  try {
    BarePc pc(rom, model, out);
    BarePc::End end = trace ? traced_run(pc, budget, trace) : pc.run(budget);
    fflush(stdout);
    const Regs r = pc.cpu().regs();
    const char* how = end == BarePc::End::Budget ? "budget spent"
                      : end == BarePc::End::HaltedInterruptsOn ? "HLT with interrupts on"
                                                                : "HLT";
    fprintf(stderr, "bare_pc: %s at %04X:%04X after %llu instructions\n", how, r.cs, r.ip,
            static_cast<unsigned long long>(pc.instructions()));
    return end == BarePc::End::Budget ? kBudget
           : end == BarePc::End::HaltedInterruptsOn ? kHaltedInterruptsOn
                                                     : kHalted;
  } catch (const std::invalid_argument& e) {
    // The BarePc constructor refuses an empty or oversized image this way, which ends as bad
    // usage, status 2.
    return usage(rom_path + ": " + e.what());
  }
}
