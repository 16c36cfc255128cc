// Scripted sessions of hostile command lines and batch files, run through the
// tessera binary: names through links out of the drive and links back onto
// their own path, the read-only drive, devices, wildcards, long and odd
// names, redirections and pipes, tree walks, writes aimed at the start-up
// log's names, secondary shells, answers to the questions that come; now
// and then the SIGTERM comes in the middle of it all.
#include <string>
#include <vector>

#include "testing/binary_fuzz.h"

namespace {

using Rng = std::mt19937_64;

const char* const kNames[] = {
    "A.TXT", "B.TXT", "NEW.TXT", "SUB", "SUB\\S.TXT", "SUB\\NEW", "OUT", "OUT\\SECRET.TXT",
    "OUT\\NEW.TXT", "OUT\\DIR\\DEEP.TXT", "UP", "UP\\CANARY.TXT", "UP\\OUTSIDE\\SECRET.TXT",
    "..", "..\\..", "..\\CANARY.TXT", "..\\..\\..\\ETC\\PASSWD", "\\..\\CANARY.TXT",
    "C:..\\OUTSIDE", "ETC\\PASSWD", "ETC", "SELF", "SELF\\A.TXT", "SELF\\SELF\\B.TXT", "LOOP",
    "LOOP\\X", "CANARY.TXT", "SECRET.TXT", "NEWOUT.TXT", "D:RO.TXT", "D:\\SUB\\X.TXT",
    "D:\\NEW.TXT", "D:\\SUB", "D:", "Z:\\COMMAND.COM", "Z:\\NEW.TXT", "E:\\X", "NUL", "PRN",
    "AUX", "CON", "CLOCK$", "COM1", "LPT1", "NUL:", "*.*", "*.TXT", "?.TXT", "SUB\\*.*",
    "D:*.*", "OUT\\*.*", "\"LONG NAME.TXT\"", "A.TXT.BAK", "X.BAT", "Y.BAT", "A:", "C:\\",
    "........", "A\\B\\C\\D\\E\\F\\G\\H", ".\\.\\A.TXT", "//A.TXT", "C:/SUB/S.TXT",
    "C:\\TESSERA.LOG", "TESSERA.LOG", "STATE\\TESSERA\\TESSERA.LOG", "SUB\\BACK", "SUB\\HERE",
    "SUB\\SIDE\\S.TXT", "SUB\\BACK\\SUB\\BACK",
};
const char* const kTexts[] = {"hello", "", "%1 %2", "%PATH%", "%%a", "x > y", "\"quoted\"",
                              "on", "off", "$p$g", "%?", "...."};
const char* const kCommandWords[] = {"X", "Y.BAT", "X.BAT", "NOFILE", "SUB", "D:", "Q:", "C:",
                                     "Z:\\COMMAND.COM /C ver", "COMMAND /C dir", "OUT\\X",
                                     "SELF\\X.BAT", "UP\\C\\X.BAT", "D:\\RO"};
const char* const kLogNames[] = {"C:\\TESSERA.LOG", "STATE\\TESSERA\\TESSERA.LOG", "tessera.log"};
// The empty string is a bare Enter, \x03 is Ctrl-C and \x1B is Escape. generate() sends an answer
// whether or not a question is open; if none is, the shell gets it as a command line.
const char* const kAnswers[] = {"A", "R", "F", "I", "Y", "N", "", "ALL", "\x03", "\x1B"};

// N is deduced from the array, so a pool can grow without a count to keep in step.
template <size_t N>
const char* pick(Rng& r, const char* const (&list)[N]) {
  return list[r() % N];
}

std::string name(Rng& r) {
  // One name in 40 is made up: 1 to 300 characters, each replaced below by one of the eight in the
  // literal. The modulus has to match that literal's length, since index 8 would pick its closing
  // NUL.
  if (r() % 40) return pick(r, kNames);
  std::string s(1 + r() % 300, 'N');  // long names
  for (char& c : s) c = "AB\\.:?*x"[r() % 8];
  return s;
}

// One command line with its words drawn from the pools above.
std::string command(Rng& r) {
  std::string n1 = name(r), n2 = name(r), t = pick(r, kTexts);
  switch (r() % 50) {
    case 0: return "echo " + t + " > " + n1;
    case 1: return "echo " + t + " >> " + n1;
    case 2: return "type " + n1;
    case 3: return "copy " + n1 + " " + n2;
    case 4: return "copy /b " + n1 + "+" + n2 + " " + name(r);
    case 5: return "copy /y " + n1 + " " + n2;
    case 6: return "del " + n1;
    case 7: return "ren " + n1 + " " + n2;
    case 8: return "md " + n1;
    case 9: return "rd " + n1;
    case 10: return "cd " + n1;
    case 11: return "dir " + n1;
    case 12: return std::string("dir /s") + (r() % 2 ? " /b" : " /w") + " " + n1;
    case 13: return "set V" + std::to_string(r() % 4) + "=" + t;
    case 14: return "path " + n1;
    case 15: return "prompt " + t;
    case 16: return "if exist " + n1 + " echo yes";
    case 17: return "for %a in (" + n1 + " " + n2 + ") do type %a";
    case 18: return "call X.BAT " + n1 + " " + t;
    case 19: return "Y.BAT " + n1;
    case 20: return "truename " + n1;
    case 21: return "vol " + std::string(r() % 2 ? "D:" : "Q:");
    case 22: return "loadhigh " + std::string(r() % 4 ? pick(r, kCommandWords) : "*.*") + " " + t;
    case 23: return "lh /l:" + std::to_string(r() % 3) + " /s " + pick(r, kCommandWords);
    case 24: return r() % 8 ? pick(r, kCommandWords) : n1;  // a data file would run as code
    case 25: return std::string(pick(r, kCommandWords)) + " " + t;
    case 26: return "type " + n1 + " | " + (r() % 2 ? "type" : "echo") + " " + n2;
    case 27: return "type < " + n1;
    case 28: return "dir " + n1 + " > " + n2;
    case 29: return "copy " + n1 + " con";
    case 30: return r() % 8 ? "verify on" : "ctty " + std::string(r() % 2 ? "AUX" : "CLOCK$");
    case 31: return "pause";
    case 32: return r() % 2 ? "date" : "time";
    case 33: return "echo " + t;
    case 34: return "if errorlevel 1 goto end";
    case 35: return "shift";
    case 36: return "rem " + t;
    case 37: return "del " + n1 + " /p";
    case 38: return "copy " + n1 + " " + n2 + " /v /a";
    case 39: return "attrib " + n1;
    case 40: return "command /c " + (r() % 2 ? std::string("dir ") + n1 : "type " + n1);
    case 41: return "cd \\";
    case 42: return "break on";
    case 43: return std::string(r() % 2 ? "xcopy " : "xcopy /s /e /y ") + n1 + " " + n2;
    case 44: return std::string(r() % 2 ? "tree /f " : "attrib /s ") + n1;
    case 45: return "echo " + t + (r() % 2 ? " > " : " >> ") + pick(r, kLogNames);
    case 46: return std::string(r() % 2 ? "copy /y " : "copy /b /y ") + n1 + " " + pick(r, kLogNames);
    case 47: return "command /c " + std::string(r() % 2 ? "X.BAT > " : "Y.BAT < ") + n1;
    default: {
      std::string s;  // raw bytes, control characters among them
      for (int i = int(r() % 40); i > 0; --i) s += char(r() % 8 ? 0x20 + r() % 95 : r() % 256);
      return s;
    }
  }
}

std::string batch_file(Rng& r) {
  std::string s = r() % 2 ? "@echo off\r\n" : "";
  // Up to 11 lines. The switch names four of eight numbers, so about half of the lines come from
  // command().
  for (int i = int(r() % 12); i > 0; --i) {
    switch (r() % 8) {
      case 0: s += "goto end\r\n"; break;
      // A FOR variable takes two percent signs in a batch file. command() writes the typed form
      // with one, and its lines land in batch files as well, so both forms occur there.
      case 1: s += "for %%a in (%1 *.TXT) do echo %%a\r\n"; break;
      case 2: s += "if \"%1\"==\"\" goto end\r\n"; break;
      case 3: s += "goto " + std::string(r() % 2 ? "nowhere" : "%1") + "\r\n"; break;
      default: s += command(r) + "\r\n";
    }
  }
  return s + ":end\r\n";  // last, so that no jump loops for ever
}

binary_fuzz::Case generate(Rng& r) {
  binary_fuzz::Case c;
  c.files = {{"X.BAT", batch_file(r)}, {"Y.BAT", batch_file(r)}};
  for (int i = int(1 + r() % 16); i > 0; --i) {
    c.input += command(r) + "\n";
    if (r() % 4 == 0) c.input += std::string(pick(r, kAnswers)) + "\n";
  }
  if (r() % 4 == 0) c.term_after_ms = int(r() % 2000);
  c.state_on_c = r() % 4 == 0;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  binary_fuzz::Options o = binary_fuzz::parse_options(argc, argv);
  return binary_fuzz::run_all("sessions", o, 8000, generate);
}
