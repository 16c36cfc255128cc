// Random names through the filename library and program search: the first
// line of the input is a name, the second a search path. Every result must
// be a proper string, a fully qualified name must look like one, and the
// tokenizer must leave the path as it found it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "dos/search.h"
#include "testing/shell_machine.h"

using tessera_testing::ShellMachine;
using tessera_testing::TempDir;

namespace {

ShellMachine* machine_with_drives() {
  static TempDir c, d;
  c.write("A.COM");
  c.write("B.BAT");
  c.write("DOS/X.EXE");
  c.write("DOS/SUB/Y.COM");
  d.write("Z.BAT");
  auto* t = new ShellMachine(ShellMachine::bare({"PATH=C:\\DOS;D:\\"}));
  t->mount('C', c.path());
  t->mount('D', d.path());
  dos_chdir("\\DOS");
  return t;
}

void check_expand(const char* name) {
  char* full = path_expand(name);
  if (full && !(full[1] == ':' && full[2] == '\\')) abort();
  free(full);
}

void check_split_merge(const char* name) {
  char *drive, *dir, *base, *ext;
  if (path_split(name, &drive, &dir, &base, &ext)) {
    char* joined = path_merge(nullptr, drive, dir, base, ext);
    if (!joined) abort();
    free(joined);
  }
  free(drive);
  free(dir);
  free(base);
  free(ext);
}

void check_search(const char* word, const std::string& path) {
  free(path_search(word, path.c_str(), nullptr));
  (void)find_which(word);
  // A walk over the path, stopped half way, puts every separator back.
  std::string copy = path;
  int n = 0;
  for (char* t = tok_next(copy.data(), ";"); t; t = tok_next(nullptr, ";"))
    if (++n == 3) {
      tok_next(nullptr, nullptr);
      break;
    }
  if (copy != path) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ShellMachine* t = machine_with_drives();
  (void)t;
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, strnlen(text.c_str(), text.size()));
  size_t nl = text.find('\n');
  std::string name = text.substr(0, nl);
  std::string path = nl == std::string::npos ? "" : text.substr(nl + 1);

  char* norm = path_normalize(name.c_str());
  if (!norm || strlen(norm) > name.size()) abort();
  free(norm);
  check_expand(name.c_str());
  check_split_merge(name.c_str());
  if (path_filename(name.c_str()) > name.c_str() + name.size()) abort();
  (void)file_attr(name.c_str());
  free(dos_truename(name.c_str()));
  check_search(name.c_str(), path);
  return 0;
}
