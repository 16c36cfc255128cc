// Loading and fetching catalogue messages, and printing them.
#include "shell/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dos/dosapi.h"
#include "dos/dosmem.h"
#include "dos/int86.h"
#include "commands/environ.h"
#include "commands/internal.h"
#include "dos/session_state.h"
#include "rtl/stdio.h"
#include "shell/errexit.h"
#include "shell/heap_string.h"
#include "shell/misc.h"
#include "shell/shell.h"

// The catalogue's block belongs to the process and goes with it.
MessageState message_state;
// msg_segment and msg_resident are references into this object, so code using those names changes
// the same fields the loader works on.
SESSION_STATE(message_state);

namespace {

// Debug traces of the loader, shown only while debug output is on.
__attribute__((format(printf, 1, 2))) void trace(const char* fmt, ...) {
  if (!dbg_output) return;
  va_list ap;
  va_start(ap, fmt);
  rtl::vprintf(fmt, ap);
  va_end(ap);
}

void trace_error(const char* what) {
  if (dbg_output) rtl::perror(what);
}

// Rounded up to whole 16-byte paragraphs, as a plain division would drop the tail: 33 bytes need
// (33 + 15) / 16 = 3 paragraphs, not 2.
constexpr uint16_t kCatalogueParas = (MSG_CATALOGUE_BYTES + 15) / 16;
// What remains for text once the index is taken off; the offsets in index entries count from the
// start of this part.
constexpr uint16_t kTextBytes = MSG_CATALOGUE_BYTES - MSG_INDEX_BYTES;

// Reads the 7-byte identifier at the handle's position.
bool id_matches(int handle) {
  char id[MSG_ID_LEN];
  return dos_read(handle, id, sizeof id) == MSG_ID_LEN && std::memcmp(id, MSG_ID, MSG_ID_LEN) == 0;
}

// Low byte first, whatever the alignment of p: the bytes 0x34 0x12 give 0x1234.
uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The shell's own file, positioned behind the identifier, or -1.
int open_from_executable(const std::string& path) {
  trace("[Try to read the strings from COMMAND.COM]\n");
  int h = path.empty() ? -1 : dos_open(path.c_str(), DOS_READ);
  if (h < 0) {
    trace_error("Can not open COMMAND.COM to read strings");
    return -1;
  }
  trace("[File '%s' opened]\n", path.c_str());
  uint8_t header[6];
  // A file shorter than six bytes, an empty one included, fails on the read count before its
  // signature is looked at.
  if (dos_read(h, header, sizeof header) != int(sizeof header) || header[0] != 'M' ||
      header[1] != 'Z') {
    trace("[File %s is not valid COMMAND.COM]\n", path.c_str());
    dos_close(h);
    return -1;
  }
  uint16_t last_page = word_at(header + 2), pages = word_at(header + 4);
  trace("[segs = %u  offs = %u]\n", unsigned(pages), unsigned(last_page));
  // The header counts 512-byte pages and the bytes used in the last one, where 0 means that page
  // is full. 3 pages with 100 used end at 2 * 512 + 100 = 1124; 3 pages with 0 end at 1536.
  long image_end = last_page == 0 ? long(pages) * 512 : (long(pages) - 1) * 512 + last_page;
  check_heap();
  // The identifier check has moved the position to the first catalogue byte, where load_messages
  // starts reading. The handle stays open and passes to the caller.
  if (dos_seek(h, image_end, DOS_SEEK_SET) >= 0 && id_matches(h)) return h;
  trace("[Strings ID not valid!]\n");
  dos_close(h);
  return -1;
}

// STRINGS.DAT beside the shell, positioned behind the identifier, or -1.
int open_strings_dat() {
  trace("[Try to read the strings from STRINGS.DAT]\n");
  char* name = path_beside_shell("STRINGS.DAT");
  if (!name) return -1;
  int h = dos_open(name, DOS_READ);
  std::free(name);
  if (h < 0) {
    trace_error("Can not access strings.dat");
    return -1;
  }
  if (id_matches(h)) return h;
  trace("[Strings ID not valid!]");
  dos_close(h);
  return -1;
}

// While opening is nonzero, load_messages gives up at once. A message wanted during these opens
// therefore gets the substitute text instead of starting a second load inside the first.
int open_message_source() {
  ++message_state.opening;
  const char* shell = comspec_path();
  std::string path = shell ? shell : "";
  int h = open_from_executable(path);
  // STRINGS.DAT is tried only after the executable has failed, so a catalogue behind the image
  // wins when both exist.
  if (h < 0) h = open_strings_dat();
  --message_state.opening;
  return h;
}

// The text of entry n as stored, or false when the entry does not describe a
// terminated text inside the block (a damaged catalogue).
bool entry_of(unsigned n, uint16_t* offset, uint16_t* length) {
  *offset = dos::peekw(msg_segment, uint16_t(n * 4));
  *length = dos::peekw(msg_segment, uint16_t(n * 4 + 2));
  // Length 0 is refused because fetch_message writes to s[length - 1]. The sum is taken in 32
  // bits: offset 65535 with length 2 gives 65537 and fails, where 16 bits would wrap to 1 and
  // pass.
  return *length != 0 && uint32_t(*offset) + *length <= kTextBytes;
}

// Builds the substitute text on the heap, so callers free it like a real message. Number
// M17_OUT_OF_MEMORY skips the allocation; it and a failed malloc print a fixed line here and
// return null, which tells the caller that nothing is left to print.
char* message_fallback(unsigned n) {
  if (n != M17_OUT_OF_MEMORY) {
    if (char* s = static_cast<char*>(std::malloc(16))) {
      std::snprintf(s, 16, "Error #%u\n", n);
      return s;
    }
  }
  rtl::puts("Out of memory!");
  return nullptr;
}

}  // namespace

// Repeated calls are cheap: once a block is held, its segment is returned without touching the
// disk. A failure is not remembered, so the next call tries the files again.
uint16_t load_messages() {
  if (msg_segment) return msg_segment;
  if (message_state.opening) return 0;
  int h = open_message_source();
  if (h < 0) return 0;
  uint16_t seg = dosmem_alloc(kCatalogueParas, DM_UMB_FIRST | DM_LAST_FIT);
  if (!seg) {
    dos_close(h);
    return 0;
  }
  // A short read rejects the whole catalogue, since its index could point at text that never
  // arrived.
  if (dos_read_far(h, seg, 0, MSG_CATALOGUE_BYTES) != MSG_CATALOGUE_BYTES) {
    dosmem_free(seg);
    dos_close(h);
    return 0;
  }
  trace("[Messages successfully loaded to segment 0x%04x]\n", unsigned(seg));
  dos_close(h);
  // Set only after the complete read, so a nonzero msg_segment means a fully filled block.
  msg_segment = seg;
  return seg;
}

// Clearing the segment makes a second call harmless and lets the next fetch load the catalogue
// again.
void free_messages() {
  if (msg_segment) dosmem_free(msg_segment);
  msg_segment = 0;
}

char* fetch_message(unsigned n) {
  uint16_t offset, length;
  // The order matters: an out-of-range number costs no load, and entry_of reads through
  // msg_segment, which must be set by then.
  if (n < MSG_COUNT && load_messages() && entry_of(n, &offset, &length)) {
    auto* s = static_cast<char*>(std::malloc(length));
    if (!s) return message_fallback(M17_OUT_OF_MEMORY);
    dos::far_read(msg_segment, uint16_t(MSG_INDEX_BYTES + offset), s, length);
    // Overwrites the last stored byte, so the copy is terminated even if the catalogue's own
    // terminator is damaged.
    s[length - 1] = 0;
    return s;
  }
  return message_fallback(n);
}

// Substitute texts lose their newline too: "Error #5\n" becomes "Error #5". The test keeps null
// and empty strings away from the index strlen - 1.
char* fetch_message_line(unsigned n) {
  char* s = fetch_message(n);
  if (s && *s) s[std::strlen(s) - 1] = 0;
  return s;
}

namespace {

// The catalogue's error messages come first; /L and /U only note what start-up ignores.
bool is_error_message(unsigned n) {
  return n <= M61_NOT_IMPLEMENTED && n != M50_L_NOT_IMPLEMENTED && n != M51_U_NOT_IMPLEMENTED;
}

}  // namespace

void show_message(unsigned n, ...) {
  // Noted before the fetch, so the error counts even when its text cannot be produced.
  if (is_error_message(n)) note_error_reported();
  HeapString text = heap_string(fetch_message(n));  // freed also when the printing unwinds
  if (!text) return;
  va_list ap;
  va_start(ap, n);
  // The catalogue text is the format, so each caller's arguments must match its conversions in
  // order and type; the declaration has no format attribute to let the compiler check them.
  rtl::vprintf(text.get(), ap);
  va_end(ap);
}

void err_invalid_switch(const char* option) { show_message(M1_INVALID_SWITCH, option); }
void err_too_many_params(const char* first_surplus) {
  show_message(M8_TOO_MANY_PARAMS, first_surplus);
}
void err_path_not_found() { show_message(M11_PATH_NOT_FOUND); }
void err_file_not_found() { show_message(M12_FILE_NOT_FOUND); }
void err_file_not_found_name(const char* name) { show_message(M13_FILE_NOT_FOUND_NAME, name); }
void err_param_missing() { show_message(M14_PARAM_MISSING); }
void err_invalid_drive() { show_message(M15_INVALID_DRIVE); }
void err_bad_command() { show_message(M16_BAD_COMMAND); }
// Still goes through the catalogue; the fixed line in message_fallback appears only when the text
// cannot be loaded or copied.
void err_out_of_memory() { show_message(M17_OUT_OF_MEMORY); }
void err_syntax(const char* text) {
  if (text) show_message(M25_SYNTAX_ERROR_AT, text);
  else show_message(M26_SYNTAX_ERROR);
}
void err_nothing_to_do() { show_message(M59_NOTHING_TO_DO); }
void err_copy_to_itself(const char* name) { show_message(M28_COPY_TO_ITSELF, name); }
void err_batch_line_too_long(const char* name, long line) {
  // The number goes first, unlike in the parameter list, and as a long; the message's conversions
  // have to follow that order.
  show_message(M19_BATCH_LINE_TOO_LONG, line, name);
}
void err_batch_not_found(const char* name) { show_message(M20_BATCH_NOT_FOUND, name); }
void err_label_not_found(const char* name, const char* label) {
  show_message(M21_LABEL_NOT_FOUND, name, label);
}
// Status 0 prints nothing, so a result can be passed on unchecked. A status not listed is reported
// as a syntax error, and name is used only by the two cases that pass it.
void err_env_status(int status, const char* name) {
  switch (status) {
    case 0: return;
    case ENV_FULL: return show_message(M22_ENV_SET_FAILED, name);
    case ENV_NOT_FOUND: return show_message(M23_ENV_VAR_NOT_FOUND, name);
    case ENV_NONE: return show_message(M24_NO_ENVIRONMENT);
    default: return show_message(M26_SYNTAX_ERROR);
  }
}
void err_env_set_failed(const char* name) { show_message(M22_ENV_SET_FAILED, name); }
void err_filename_too_long(const char* name) { show_message(M27_FILENAME_TOO_LONG, name); }
void err_alias_line_too_long() { show_message(M29_ALIAS_LINE_TOO_LONG); }
void err_line_too_long() { show_message(M30_LINE_TOO_LONG); }
void err_temp_file() { show_message(M7_TEMP_FILE); }
void err_ill_formed_option(const char* option) { show_message(M2_ILL_FORMED_OPTION, option); }
void err_option_no_arg_allowed(const char* option) {
  show_message(M3_OPTION_NO_ARG_ALLOWED, option);
}
void err_option_arg_required(const char* option) { show_message(M4_OPTION_ARG_REQUIRED, option); }
void err_plus_leads() { show_message(M57_PLUS_LEADS); }
void err_plus_trails() { show_message(M58_PLUS_TRAILS); }
void err_open_file(const char* name) { show_message(M54_OPEN_FILE, name); }
void err_read_file(const char* name) { show_message(M55_READ_FILE, name); }
void err_write_file(const char* name) { show_message(M56_WRITE_FILE, name); }
void err_copy_failed() { show_message(M60_COPY_FAILED); }
void show_copy_pair(const char* source, const char* dest, int append) {
  // With append nonzero, A and B are passed as "A", "=>>", "B"; otherwise the middle string is
  // "=>".
  show_message(M80_COPY_PAIR, source, append ? "=>>" : "=>", dest);
}
void err_invalid_number(const char* option) { show_message(M5_INVALID_NUMBER, option); }
void err_comspec_not_qualified(const char* assumed) {
  show_message(M66_COMSPEC_NOT_QUALIFIED, assumed);
}
void err_corrupt_command_line() { show_message(M64_CORRUPT_COMMAND_LINE); }
void err_quoted_c_k() { show_message(M65_QUOTED_C_K); }
// This and the /U report print without calling note_error_reported, as is_error_message leaves
// both numbers out.
void err_l_not_implemented() { show_message(M50_L_NOT_IMPLEMENTED); }
void err_u_not_implemented() { show_message(M51_U_NOT_IMPLEMENTED); }
void err_invalid_device(const char* name) { show_message(M48_INVALID_DEVICE, name); }
void err_ctty_failed(const char* name) { show_message(M49_CTTY_FAILED, name); }
