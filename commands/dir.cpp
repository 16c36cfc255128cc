// DIR and VOL. DIR lists directories in the order DOS finds their entries,
// printing each entry as it arrives; with /S it walks the subdirectories with
// one path buffer for all levels and one find record per level.
#include "commands/dir.h"

#include <cstdlib>
#include <cstring>

#include "commands/environ.h"
#include "commands/paths.h"
#include "dos/console.h"
#include "dos/dosapi.h"
#include "dos/filelib.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/cmdline.h"
#include "shell/heap_string.h"
#include "shell/messages.h"
#include "shell/misc.h"

namespace {

constexpr uint16_t kSearchAttr = ATTR_READONLY | ATTR_DIRECTORY | ATTR_ARCHIVE;
constexpr uint16_t kSearchAllAttr = kSearchAttr | ATTR_HIDDEN | ATTR_SYSTEM;

struct DirState {
  int opt_a = 0, opt_b = 0, opt_l = 0, opt_p = 0, opt_s = 0, opt_w = 0;
  unsigned dir_line_count = 0;
  int dir_summary_seen = 0;  // set by the first summary, never cleared
  char* path = nullptr;      // the directory being listed, all levels
  size_t path_size = 0;
  int last_drive = 0;        // drive of the argument listed last
};
DirState dir_state;
SESSION_STATE(dir_state);
DirState& st = dir_state;

// Bytes are summed in 64 bits: a listing of big files passes 4 GiB.
struct Counts {
  uint32_t files = 0, dirs = 0;
  uint64_t bytes = 0;
};

int dir_option(char* optstr, int letter, int sign, char* value, int) {
  int* flag = nullptr;
  switch (letter) {
    case 'A': flag = &st.opt_a; break;
    case 'B': flag = &st.opt_b; break;
    case 'L': flag = &st.opt_l; break;
    case 'P': flag = &st.opt_p; break;
    case 'S': flag = &st.opt_s; break;
    case 'W': flag = &st.opt_w; break;
  }
  if (!flag) {
    err_invalid_switch(optstr);
    return ST_FAILED;
  }
  return optval_bool(optstr, sign, value, flag);
}

// One line of the listing has been printed: pause when a screenful is full.
void dir_line() {
  if (!st.opt_p) return;
  if (++st.dir_line_count >= unsigned(screen_last_row())) {
    st.dir_line_count = 0;
    char none[1] = "";
    builtin::pause(none);
  }
}

void dir_blank_line() {
  if (!st.dir_summary_seen) return;
  rtl::fputs("\n", rtl::std_out);
  dir_line();
}

void ascii_lower(char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') *s = char(*s + ('a' - 'A'));
}

uint16_t search_attr() { return st.opt_a ? kSearchAllAttr : kSearchAttr; }

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

void dir_summary(const Counts& c) {
  if (st.opt_b) return;
  char files[kThousandsSize], bytes[kThousandsSize];
  rtl::printf("   %6s file%c   %12s byte%c\n", format_thousands(c.files, files),
              c.files == 1 ? ' ' : 's', format_thousands(c.bytes, bytes),
              c.bytes == 1 ? ' ' : 's');
  st.dir_summary_seen = 1;
  dir_line();
}

void dir_total(const Counts& c) {
  if (st.opt_b) return;
  dir_blank_line();
  rtl::printf("\tTotal of %s\n", st.path);
  dir_line();
  dir_summary(c);
}

void dir_free(int drive) {
  if (st.opt_b) return;
  DiskFree df;
  if (dos_disk_free(drive + 1, &df) != 0) return;
  uint64_t free_bytes = uint64_t(df.free_clusters) * df.sectors_per_cluster * df.bytes_per_sector;
  char num[kThousandsSize];
  rtl::printf(" %15s bytes free\n", format_thousands(free_bytes, num));
  dir_line();
}

// Makes room for n bytes in the path buffer.
bool grow_path(size_t n) {
  if (n <= st.path_size) return true;
  char* p = static_cast<char*>(realloc(st.path, n));
  if (!p) return false;
  st.path = p;
  st.path_size = n;
  return true;
}

// Ends the path at the directory for display: a root keeps its backslash.
void cut_path(size_t pathlen) { st.path[pathlen == 3 ? 3 : pathlen - 1] = 0; }

// Wide: five names to a row, directories in brackets.
void show_wide(const char* name, bool is_dir, uint32_t listed) {
  char shown[16], line[20];
  rtl::snprintf(shown, sizeof shown, is_dir ? "[%s]" : "%s", name);
  rtl::snprintf(line, sizeof line, listed % 5 ? "%-15s" : "%-15s\n", shown);
  rtl::fputs(line, rtl::std_out);
  if (listed % 5 == 0) dir_line();
}

// Bare: the name alone, behind its directory with /S.
void show_bare(const char* name) {
  if (st.opt_s) {
    size_t n = strlen(st.path);
    const char* sep = n && st.path[n - 1] == '\\' ? "" : "\\";
    rtl::printf("%s%s%-13s\n", st.path, sep, name);
  } else {
    rtl::printf("%-13s\n", name);
  }
  dir_line();
}

// Normal: name, extension, size or <DIR>, date and time on 43 columns.
void show_normal(char* name, const DosFind& f, bool is_dir) {
  char line[96];
  int n;
  if (name[0] == '.') {
    n = rtl::snprintf(line, sizeof line, "%-13s", name);
  } else {
    char* dot = strrchr(name, '.');
    const char* ext = "";
    if (dot) {
      *dot = 0;
      ext = dot + 1;
    }
    n = rtl::snprintf(line, sizeof line, "%-8s %-3s ", name, ext);
  }
  if (is_dir) {
    n += rtl::snprintf(line + n, sizeof line - n, "%-14s", "<DIR>");
  } else {
    char size[kThousandsSize];
    n += rtl::snprintf(line + n, sizeof line - n, "   %10s ", format_thousands(f.size, size));
  }
  int hour = f.time >> 11, minute = (f.time >> 5) & 0x3F;
  int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  rtl::snprintf(line + n, sizeof line - n, "%.2d-%.2d-%02d  %2d:%.2u%c\n", (f.date >> 5) & 0x0F,
                f.date & 0x1F, ((f.date >> 9) + 80) % 100, hour12, unsigned(minute),
                hour >= 12 ? 'p' : 'a');
  rtl::fputs(line, rtl::std_out);
  dir_line();
}

// Counts one entry and prints it in the selected form.
void show_entry(const DosFind& f, Counts& c, uint32_t listed) {
  char name[13];
  memcpy(name, f.name, sizeof name);
  name[12] = 0;
  if (st.opt_l) ascii_lower(name);
  bool is_dir = f.attr & ATTR_DIRECTORY;
  if (is_dir) {
    ++c.dirs;
  } else {
    ++c.files;
    c.bytes += f.size;
  }
  if (st.opt_w) show_wide(name, is_dir, listed);
  else if (st.opt_b) show_bare(name);
  else show_normal(name, f, is_dir);
}

// Lists the subdirectories of the directory in the path buffer; the child
// counts are added to c.
int dir_recurse(size_t pathlen, const char* pattern, Counts& c);

// Lists the entries matching pattern in the directory whose text (with its
// backslash) takes the first pathlen bytes of the path buffer.
int dir_show_directory(size_t pathlen, const char* pattern, Counts& caller) {
  size_t need = pathlen + (strlen(pattern) + 1 > 14 ? strlen(pattern) + 1 : 14);
  if (!grow_path(need)) {
    err_out_of_memory();
    return ST_NO_MEMORY;
  }
  st.path[pathlen - 1] = '\\';
  strcpy(st.path + pathlen, pattern);

  Counts c;
  int result = 0;
  uint32_t listed = 0, dots = 0;
  DosFind f;
  if (dos_findfirst(st.path, search_attr(), &f) == 0) {
    cut_path(pathlen);
    if (!st.opt_b) {
      dir_blank_line();
      rtl::printf(" Directory of %s\n", st.path);
      dir_line();
      rtl::fputs("\n", rtl::std_out);
      dir_line();
    }
    do {
      if (poll_break(BRK_CHECK)) {
        result = ST_BREAK;
        break;
      }
      if (is_dot_entry(f.name)) {
        ++dots;
        // Bare listings leave out the dot entries.
        if (st.opt_b && !st.opt_w) continue;
      }
      show_entry(f, c, ++listed);
    } while (dos_findnext(&f) == 0);
    if (st.opt_w && listed && !result) {
      rtl::fputs("\n", rtl::std_out);
      dir_line();
    }
  }
  if (!result) {
    if (c.files || c.dirs) dir_summary(c);
    else if (!st.opt_s) {
      show_message(M12_FILE_NOT_FOUND);
      result = ST_NOT_FOUND;
    }
  }
  // Descend from a root, or where the listing saw real subdirectories. A
  // bare listing does not show the dot entries, but they count here all the
  // same, so that it descends where the full listing does.
  uint32_t seen_dirs = c.dirs + (st.opt_b && !st.opt_w ? dots : 0);
  if (!result && st.opt_s && (pathlen == 3 || seen_dirs > 2)) {
    result = dir_recurse(pathlen, pattern, c);
    if (!result) {
      cut_path(pathlen);
      dir_total(c);
    }
  }
  caller.files += c.files;
  caller.dirs += c.dirs;
  caller.bytes += c.bytes;
  return result;
}

int dir_recurse(size_t pathlen, const char* pattern, Counts& c) {
  st.path[pathlen - 1] = '\\';
  strcpy(st.path + pathlen, "*.*");
  DosFind f;
  if (dos_findfirst(st.path, search_attr(), &f) != 0) return 0;
  do {
    if (!(f.attr & ATTR_DIRECTORY) || is_dot_entry(f.name)) continue;
    char name[13];
    memcpy(name, f.name, sizeof name);
    name[12] = 0;
    if (st.opt_l) ascii_lower(name);
    size_t len = strlen(name);
    if (!grow_path(pathlen + len + 1)) {
      err_out_of_memory();
      return ST_NO_MEMORY;
    }
    memcpy(st.path + pathlen, name, len + 1);
    if (int r = dir_show_directory(pathlen + len + 1, pattern, c)) return r;
  } while (dos_findnext(&f) == 0);
  return 0;
}

// "." names the directory itself: C:\SUB\. lists as C:\SUB, the root C:\. as C:\.
void drop_final_dot(char* full) {
  size_t n = strlen(full);
  if (n < 4 || full[n - 1] != '.' || full[n - 2] != '\\') return;
  full[n == 4 ? 3 : n - 2] = 0;
}

// Frees the path buffer when the listing ends, an Abort unwinding it included.
struct PathOwner {
  ~PathOwner() {
    free(st.path);
    st.path = nullptr;
    st.path_size = 0;
  }
};

int dir_one_spec(const char* arg) {
  PathOwner path_owner;
  char* full = st.path = expand_reporting(arg);
  if (!full) return names_missing_drive(arg) ? 1 : 4;
  st.path_size = strlen(full) + 1;
  drop_final_dot(full);
  size_t len = strlen(full);
  int drive = (full[0] & ~0x20) - 'A';
  if (int r = show_volume(drive)) return r;
  st.last_drive = drive;
  HeapString pattern = heap_string(nullptr);
  size_t pathlen;
  if (file_attr(full) & FA_DIRECTORY) {
    pattern.reset(strdup("*.*"));
    pathlen = full[len - 1] == '\\' ? len : len + 1;
  } else {
    char* name = path_filename(full);
    pattern.reset(strdup(name));
    pathlen = size_t(name - full);
  }
  if (!pattern) {
    err_out_of_memory();
    return ST_NO_MEMORY;
  }
  Counts total;
  return dir_show_directory(pathlen, pattern.get(), total);
}

// Scans a text for DIR's options; its other words are returned (or freed).
char** scan_options(const char* text, int* argc) {
  int optcnt = 0;
  return parse_command_args(text, dir_option, 0, argc, &optcnt);
}

}  // namespace

char* format_thousands(uint64_t value, char* buf) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  char* p = buf;
  for (int i = n - 1; i >= 0; --i) {
    *p++ = digits[i];
    if (i && i % 3 == 0) *p++ = ',';
  }
  *p = 0;
  return buf;
}

int show_volume(int drive) {
  if (poll_break(BRK_CHECK)) return ST_BREAK;
  if (st.opt_b) return ST_OK;
  int old = dos_get_drive();
  dos_set_drive(drive);
  if (dos_get_drive() != drive) {
    dos_set_drive(old);
    show_message(M15_INVALID_DRIVE);
    return ST_FAILED;
  }
  DiskSerial serial;
  bool has_serial = dos_disk_serial(drive + 1, &serial) == 0;
  rtl::printf("\n Volume in drive %c", 'A' + drive);
  DosFind f;
  if (dos_findfirst("\\*.*", ATTR_LABEL, &f) == 0) rtl::printf(" is %s\n", f.name);
  else rtl::fputs(" has no label\n", rtl::std_out);
  dos_set_drive(old);
  dir_line();
  if (has_serial) {
    rtl::printf(" Volume Serial Number is %04X-%04X\n", unsigned(serial.serial >> 16),
                unsigned(serial.serial & 0xFFFF));
    dir_line();
  }
  return ST_OK;
}

namespace builtin {

int dir(char* args) {
  st.opt_a = st.opt_b = st.opt_l = st.opt_p = st.opt_s = st.opt_w = 0;
  int argc = 0;
  char name[] = "DIRCMD";
  if (const char* dircmd = env_get(name)) {
    if (!ArgList(scan_options(dircmd, &argc))) return ST_FAILED;
  }
  st.dir_line_count = 0;
  ArgList words(scan_options(args, &argc));
  if (!words) return ST_FAILED;
  int result = ST_OK;
  if (argc == 0) {
    result = dir_one_spec(".");
  } else {
    for (int i = 0; i < argc && !result; ++i) result = dir_one_spec(words[i]);
  }
  if (!result) dir_free(st.last_drive);
  return result;
}

int vol(char* args) {
  st.dir_line_count = 0;
  st.opt_b = 0;
  if (!*args) return show_volume(dos_get_drive());
  if (strlen(args) == 2 && args[1] == ':') {
    char letter = args[0] >= 'a' && args[0] <= 'z' ? char(args[0] - 'a' + 'A') : args[0];
    return show_volume(letter - 'A');
  }
  show_message(M10_INVALID_PARAM, args);
  return ST_FAILED;
}

}  // namespace builtin
