#include "app/launch_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/text/cp437.h"

const char kLaunchUsage[] =
    "Usage: tessera [OPTION]... [--] [SHELL ARGUMENTS...]\n"
    "Runs the Tessera command shell on a machine of its own, with host\n"
    "directories as drives.  The shell arguments are its command line, as\n"
    "COMMAND.COM takes it: tessera /C dir runs one command, tessera /P a\n"
    "permanent shell.\n"
    "\n"
    "  --drive X=DIR[,ro][,label=NAME][,serial=XXXX-XXXX][,free=BYTES]\n"
    "                 mounts host directory DIR as drive X: (read-only with ro,\n"
    "                 with a volume label, serial number or free-space figure);\n"
    "                 C: is the current directory unless a --drive names it\n"
    "  --clock YYYY-MM-DDTHH:MM:SS\n"
    "                 starts the DOS clock at this local time\n"
    "  --log FILE     keeps the start-up log C:\\TESSERA.LOG in host file FILE\n"
    "                 (none: no log) instead of $XDG_STATE_HOME/tessera/tessera.log\n"
    "                 (~/.local/state/tessera/ when XDG_STATE_HOME is not set)\n"
    "  --raw          takes the shell arguments and writes the output as code\n"
    "                 page 437 bytes instead of UTF-8, every byte as DOS wrote it\n"
    "  --ansi         interprets ANSI escape sequences in console output, as the\n"
    "                 ANSI.SYS driver does (cursor, colours, erasing, keys)\n"
    "  --crlf         keeps DOS line ends (CR LF) in UTF-8 output, where\n"
    "                 otherwise LF alone ends each line\n"
    "  --screen FILE  writes the text of the final screen to FILE at power-off\n"
    "                 (UTF-8, one line per row, trailing blanks cut)\n"
    "  -e, --errexit  ends the session at the first command that fails (an\n"
    "                 internal command's error, a bad command name, a program's\n"
    "                 nonzero exit code), with exit status 1 or that code\n"
    "  --env NAME[=VALUE]\n"
    "                 puts NAME into the shell's environment, with VALUE or the\n"
    "                 host's value of NAME (left out when the host has none)\n"
    "  --memory MB    gives the machine MB of extended memory above 1 MiB\n"
    "                 (1 to 2048; 64 by default)\n"
    "  --xms on|off   with or without the built-in XMS driver (on by default)\n"
    "  --ems on|off   with or without expanded memory and its 64 KB page frame\n"
    "                 in upper memory (on by default)\n"
    "  --fpu auto|none  with the numeric coprocessor that goes with the CPU (an\n"
    "                 8087, 287 or 387; auto, the default) or with none\n"
    "  --cpu 8086|286|386|486|pentium  the processor (286 by default; 32-bit\n"
    "                 real, protected and virtual-8086 mode from the 386 on)\n"
    "  -h, --help     shows this text\n"
    "  --version      shows the shell's name and version\n"
    "\n"
    "Drive Z: is read-only and holds COMMAND.COM, STRINGS.DAT and the DOS\n"
    "utilities (MORE, SORT, FIND, CHOICE, FC, TREE, ...; PATH is Z:\\).  Standard\n"
    "input and output on a terminal give the full screen; otherwise keys are\n"
    "read from standard input and the screen output goes to standard output.\n"
    "On a terminal, Ctrl-] powers the machine off.\n"
    "The exit status is the shell's exit code.\n";

namespace {

constexpr size_t kMaxLabel = 11;  // a DOS volume label: 8 + 3 characters

// Takes decimal digits only, so "-1" and "" fail, and leaves *out alone on failure. Nineteen
// digits are at most 10^19 - 1, which is below 2^64, so the sum cannot overflow.
bool parse_u64(const std::string& s, uint64_t* out) {
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + uint64_t(c - '0');
  }
  *out = v;
  return true;
}

// Four hex digits, a dash, four more: "12AB-cd34" gives 0x12ABCD34. Eight digits fill the 32 bits
// exactly.
bool parse_serial(const std::string& s, uint32_t* out) {
  if (s.size() != 9 || s[4] != '-') return false;
  uint32_t v = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 4) continue;
    int c = std::toupper(static_cast<unsigned char>(s[i]));
    if (!std::isxdigit(c)) return false;
    v = v * 16 + uint32_t(std::isdigit(c) ? c - '0' : c - 'A' + 10);
  }
  *out = v;
  return true;
}

// X=DIR[,ro][,label=NAME][,serial=XXXX-XXXX][,free=BYTES]
bool parse_drive(const std::string& spec, LaunchOptions* out, std::string* error) {
  // "C=" is too short and fails here; "C=,ro" is long enough and fails at the check for an empty
  // directory below.
  if (spec.size() < 3 || !std::isalpha(static_cast<unsigned char>(spec[0])) || spec[1] != '=') {
    *error = "bad --drive '" + spec + "': expected X=DIR";
    return false;
  }
  char letter = char(std::toupper(static_cast<unsigned char>(spec[0])));
  machine::MountOptions m;
  size_t start = 2;
  size_t comma = spec.find(',', start);
  // Without a comma, npos - start is still a huge count and substr stops at the end of the text.
  // The first comma ends the directory, so its name cannot contain one.
  m.host_dir = spec.substr(start, comma - start);
  if (m.host_dir.empty()) {
    *error = "bad --drive '" + spec + "': no directory";
    return false;
  }
  while (comma != std::string::npos) {
    start = comma + 1;
    comma = spec.find(',', start);
    std::string item = spec.substr(start, comma - start);
    size_t eq = item.find('=');
    // An item without '=' becomes the key with an empty value. "serial" and "free" then fail in
    // their parsers, but an empty label is valid, so the label branch has to test eq itself:
    // "label=" passes and "label" does not.
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    uint32_t serial;
    uint64_t bytes;
    // The whole item is compared, so "ro=1" is refused. So is the empty item that a trailing comma
    // leaves.
    if (item == "ro") {
      m.read_only = true;
    } else if (key == "label" && eq != std::string::npos) {
      // Counts bytes of the value as it was given.
      if (value.size() > kMaxLabel) {
        *error = "bad --drive '" + spec + "': a volume label has at most " +
                 std::to_string(kMaxLabel) + " characters";
        return false;
      }
      m.label = value;
    } else if (key == "serial" && parse_serial(value, &serial)) {
      m.serial = serial;
    } else if (key == "free" && parse_u64(value, &bytes)) {
      m.free_bytes = bytes;
    } else {
      *error = "bad --drive '" + spec + "': unknown or malformed '" + item + "'";
      return false;
    }
  }
  // The letter is already upper case, so C= and c= count as the same drive.
  if (out->drives.count(letter)) {
    *error = std::string("drive ") + letter + ": is given twice";
    return false;
  }
  out->drives[letter] = m;
  return true;
}

// YYYY-MM-DDTHH:MM:SS
bool parse_clock(const std::string& s, LaunchOptions* out, std::string* error) {
  unsigned y, mo, d, h, mi, sec;
  char tail;
  if (s.size() != 19 || std::sscanf(s.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &y, &mo, &d, &h,
                                    &mi, &sec, &tail) != 6 ||
      !machine::PcClock::valid_date(uint16_t(y), uint8_t(mo), uint8_t(d)) || h > 23 ||
      mi > 59 || sec > 59) {
    *error = "bad --clock '" + s + "': expected YYYY-MM-DDTHH:MM:SS";
    return false;
  }
  machine::ClockTime t;
  t.year = uint16_t(y);
  t.month = uint8_t(mo);
  t.day = uint8_t(d);
  t.hour = uint8_t(h);
  t.minute = uint8_t(mi);
  t.second = uint8_t(sec);
  out->clock = t;
  return true;
}

// NAME[=VALUE]; the name in upper case, as SET stores it.
bool parse_env(const std::string& spec, LaunchOptions* out, std::string* error) {
  size_t eq = spec.find('=');
  std::string name = spec.substr(0, eq);
  if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) {
        return std::iscntrl(static_cast<unsigned char>(c)) || c == ' ';
      })) {
    *error = "bad --env '" + spec + "': expected NAME[=VALUE]";
    return false;
  }
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string value;
  if (eq != std::string::npos) {
    value = spec.substr(eq + 1);
  } else if (const char* host = getenv(spec.c_str())) {
    value = host;
  } else {
    return true;
  }
  out->env.push_back(name + "=" + value);
  return true;
}

// on or off, for --xms and --ems.
bool parse_switch(const std::string& name, const std::string& value, bool* out, std::string* error) {
  if (value != "on" && value != "off") {
    *error = "option " + name + " takes on or off";
    return false;
  }
  *out = value == "on";
  return true;
}

}  // namespace

bool parse_launch_options(int argc, const char* const* argv, LaunchOptions* out,
                          std::string* error) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--", 0) != 0 && a != "-h" && a != "-e") break;  // the shell's arguments begin
    std::string name = a, value;
    bool has_value = false;
    if (size_t eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_value = true;
    }
    auto take_value = [&]() {
      if (has_value) return true;
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    if (name == "--drive") {
      if (!take_value() || !parse_drive(value, out, error)) return false;
    } else if (name == "--clock") {
      if (!take_value() || !parse_clock(value, out, error)) return false;
    } else if (name == "--log") {
      if (!take_value()) return false;
      if (value.empty()) {
        *error = "option --log needs a file name or none";
        return false;
      }
      out->log = value;
    } else if (!has_value && name == "--raw") {
      out->raw = true;
    } else if (!has_value && name == "--ansi") {
      out->ansi = true;
    } else if (!has_value && name == "--crlf") {
      out->crlf = true;
    } else if (name == "--screen") {
      if (!take_value()) return false;
      if (value.empty()) {
        *error = "option --screen needs a file name";
        return false;
      }
      out->screen_file = value;
    } else if (!has_value && (name == "--errexit" || name == "-e")) {
      out->errexit = true;
    } else if (name == "--env") {
      if (!take_value() || !parse_env(value, out, error)) return false;
    } else if (name == "--memory") {
      uint64_t mb;
      if (!take_value()) return false;
      if (!parse_u64(value, &mb) || mb < 1 || mb > machine::Memory::kMaxExtended >> 20) {
        *error = "bad --memory '" + value + "': expected MB from 1 to " +
                 std::to_string(machine::Memory::kMaxExtended >> 20);
        return false;
      }
      out->machine.extended_mb = uint32_t(mb);
    } else if (name == "--xms" || name == "--ems") {
      if (!take_value() ||
          !parse_switch(name, value, name == "--xms" ? &out->machine.xms : &out->machine.ems, error))
        return false;
    } else if (name == "--fpu") {
      if (!take_value()) return false;
      if (value != "auto" && value != "none") {
        *error = "option --fpu takes auto or none";
        return false;
      }
      out->machine.fpu = value == "auto";
    } else if (name == "--cpu") {
      if (!take_value()) return false;
      bool known = false;
      for (machine::Model m : machine::kModels)
        if (value == machine::model_name(m)) out->machine.cpu = m, known = true;
      if (!known) {
        *error = "option --cpu takes 8086, 286, 386, 486 or pentium";
        return false;
      }
    } else if (!has_value && (name == "--help" || name == "-h")) {
      out->help = true;
    } else if (!has_value && name == "--version") {
      out->version = true;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  for (; i < argc; ++i) out->shell_args.push_back(argv[i]);
  return true;
}

std::string utf8_to_cp437(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    uint32_t cp = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : b & 0x1Fu;
    // The last byte of the sequence must lie inside the text: in "a\xC3" the lead byte at index 1
    // needs index 2, so it passes unchanged.
    bool ok = b >= 0x80 && extra > 0 && i + size_t(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto c = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 29h = E9h,
      // which is byte 82h in the code page.
      cp = cp << 6 | (c & 0x3Fu);
    }
    if (!ok) {
      // Plain ASCII comes this way too. Only one byte is used up, so the byte after a broken lead
      // is tried as a start of its own.
      out.push_back(text[i++]);
      continue;
    }
    int byte = machine::cp437::from_unicode(cp);
    out.push_back(byte < 0 ? '?' : char(byte));
    i += size_t(extra) + 1;
  }
  return out;
}
