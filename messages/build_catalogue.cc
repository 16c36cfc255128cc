// Build step: writes COMMAND.COM (the DOS stub with the catalogue behind its
// image) and STRINGS.DAT (the catalogue alone) into the given directory.
#include <cstdio>
#include <fstream>
#include <string>

#include "messages/catalogue.h"

namespace {

bool write_file(const std::string& path, const std::vector<uint8_t>& a,
                const std::vector<uint8_t>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  out.close();
  if (!out) std::fprintf(stderr, "build_catalogue: cannot write %s\n", path.c_str());
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: build_catalogue OUTPUT-DIRECTORY\n");
    return 2;
  }
  std::string error;
  std::vector<uint8_t> catalogue = layout_catalogue(catalogue_texts, &error);
  if (catalogue.empty()) {
    std::fprintf(stderr, "build_catalogue: %s\n", error.c_str());
    return 1;
  }
  std::string dir = argv[1];
  bool ok = write_file(dir + "/COMMAND.COM", dos_stub_executable(), catalogue) &&
            write_file(dir + "/STRINGS.DAT", {}, catalogue);
  return ok ? 0 : 1;
}
