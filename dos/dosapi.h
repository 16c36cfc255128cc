// Thin wrappers of the INT 21h services that the shell modules share.
//
// Names and buffers travel through the transfer area (see the layout below).
// A wrapper that returns int gives -1 on failure (unless it says otherwise) and
// keeps DOS's error code for dos_error(); a successful call leaves it alone.
#pragma once
#include <cstddef>
#include <cstdint>

// Transfer-area layout, offsets into dos::xfer_seg(). The wrappers own the DTA,
// the two name slots and the data buffer; kXferFree onwards is left to callers
// that build their own DOS structures (parameter blocks, FCBs).
constexpr uint16_t kXferDta = 0x0000;      // 128 bytes: the shell's DTA
constexpr uint16_t kXferName1 = 0x0080;    // 1 KiB: first ASCIIZ name / result
constexpr uint16_t kXferName2 = 0x0480;    // 1 KiB: second ASCIIZ name
constexpr uint16_t kXferNameMax = 0x0400;  // longest name with its NUL
constexpr uint16_t kXferFree = 0x0880;     // up to kXferBuf: free for callers
constexpr uint16_t kXferBuf = 0x1000;      // read/write buffer up to the end
constexpr uint16_t kXferBufSize = 0x7000;

// DOS error codes the shell names.
enum : uint16_t {
  DOSERR_INVALID_FUNCTION = 1,
  DOSERR_FILE_NOT_FOUND = 2,
  DOSERR_PATH_NOT_FOUND = 3,
  DOSERR_TOO_MANY_OPEN = 4,
  DOSERR_ACCESS_DENIED = 5,
  DOSERR_BAD_HANDLE = 6,
  DOSERR_MCB_DAMAGED = 7,
  DOSERR_NO_MEMORY = 8,
  DOSERR_BAD_BLOCK = 9,
  DOSERR_BAD_FORMAT = 11,
  DOSERR_BAD_DRIVE = 15,
  DOSERR_CURRENT_DIR = 16,
  DOSERR_NOT_SAME_DEVICE = 17,
  DOSERR_NO_MORE_FILES = 18,
  DOSERR_FILE_EXISTS = 80,
  DOSERR_INVALID_PARAM = 87,
};

// Open modes (AL of 3Dh) and seek origins (AL of 42h).
enum : uint8_t { DOS_READ = 0, DOS_WRITE = 1, DOS_READWRITE = 2 };
enum : uint8_t { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// File attributes.
enum : uint8_t {
  ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04,
  ATTR_LABEL = 0x08, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20,
};

// Device-information bits of 4400h.
enum : uint16_t {
  DEVINFO_CON_IN = 0x01, DEVINFO_CON_OUT = 0x02, DEVINFO_NUL = 0x04,
  DEVINFO_EOF = 0x40, DEVINFO_DEVICE = 0x80,
};

// DOS error code of the last failed wrapper call (0 before any failure).
uint16_t dos_error();
void dos_set_error(uint16_t code);

// Files and handles.
int dos_open(const char* name, uint8_t mode);          // 3Dh: handle
int dos_create(const char* name, uint16_t attr = 0);   // 3Ch: handle, truncates
int dos_create_new(const char* name, uint16_t attr = 0);  // 5Bh: handle; 80 when it exists
int dos_close(int handle);                             // 3Eh: 0
int dos_read(int handle, void* buf, size_t n);         // 3Fh: bytes read, 0 at end
int dos_write(int handle, const void* buf, size_t n);  // 40h: bytes written
// 3Fh straight into machine memory at seg:off (no copy through the host).
int dos_read_far(int handle, uint16_t seg, uint16_t off, uint16_t n);
// 40h straight from machine memory at seg:off: bytes written.
int dos_write_far(int handle, uint16_t seg, uint16_t off, uint16_t n);
// FE01h, Tessera's own: up to kib KiB from one handle to another, copied inside
// the host. Bytes copied, 0 at the source's end; -1 with error 1 when the kernel
// cannot copy between these two (or has no such call): copy the usual way.
long dos_host_copy(int from, int to, uint16_t kib);
// FE02h, Tessera's own: 1 when two names lead to one host file (device and
// inode: hard links, links, another drive on the same directory), 0 when
// not; -1 with error 1 when the kernel has no such call, else its error.
int dos_same_file(const char* a, const char* b);
long dos_seek(int handle, long offset, uint8_t origin);  // 42h: new position
int dos_dup(int handle);                                 // 45h: new handle
int dos_dup2(int handle, int target);                    // 46h: 0
int dos_delete(const char* name);                        // 41h: 0
int dos_rename(const char* from, const char* to);        // 56h: 0
int dos_get_attr(const char* name);                      // 4300h: attributes
int dos_set_attr(const char* name, uint16_t attr);       // 4301h: 0
// 5700h/5701h: the file's date and time words.
int dos_get_ftime(int handle, uint16_t* date, uint16_t* time);
int dos_set_ftime(int handle, uint16_t date, uint16_t time);

// Device control.
int dos_ioctl_info(int handle);       // 4400h: device-information word
int dos_input_ready(int handle);      // 4406h: 1 ready, 0 not (end of file), -1
int dos_drive_removable(int drive);   // 4408h, drive 1 = A: 1 fixed, 0 removable, -1

// Directories and drives. Drive numbers: dos_get_drive/dos_set_drive count A = 0;
// the others take 0 for the current drive and 1 for A.
int dos_mkdir(const char* name);   // 39h: 0
int dos_rmdir(const char* name);   // 3Ah: 0
int dos_chdir(const char* name);   // 3Bh: 0
// 47h: the current directory of a drive without drive and leading backslash,
// into buf of at least 64 bytes.
int dos_getcwd(int drive, char* buf, size_t size);
int dos_get_drive();                // 19h
int dos_set_drive(int drive);       // 0Eh: number of logical drives (never fails)
// 60h: DOS's canonical name into out (at least 128 bytes).
int dos_canonical(const char* name, char* out, size_t size);

struct DiskFree {
  uint16_t sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters;
};
int dos_disk_free(int drive, DiskFree* out);  // 36h: 0

struct DiskSerial {
  uint32_t serial;
  char label[12];    // volume label of the media block, blanks trimmed
  char fs_type[9];
};
int dos_disk_serial(int drive, DiskSerial* out);  // 6900h: 0

// Find first / next. The search state lives in the host struct, so searches
// nest freely: each call copies it into the shell's DTA and back.
struct DosFind {
  uint8_t reserved[21];
  uint8_t attr;
  uint16_t time, date;
  uint32_t size;
  char name[13];
};
int dos_findfirst(const char* pattern, uint16_t attr, DosFind* f);  // 4Eh: 0
int dos_findnext(DosFind* f);                                       // 4Fh: 0
void dos_set_dta(uint16_t seg, uint16_t off);                       // 1Ah
void dos_get_dta(uint16_t* seg, uint16_t* off);                     // 2Fh

// Date and time.
struct DosDate { uint16_t year; uint8_t month, day, weekday; };
struct DosClock { uint8_t hour, minute, second, hundredths; };
DosDate dos_get_date();                  // 2Ah
int dos_set_date(const DosDate& d);      // 2Bh: 0, -1 when rejected
DosClock dos_get_time();                 // 2Ch
int dos_set_time(const DosClock& t);     // 2Dh: 0, -1 when rejected

// Settings and system information.
int dos_get_break();                  // 3300h: 0 or 1
void dos_set_break(int on);           // 3301h
int dos_get_verify();                 // 54h: 0 or 1
void dos_set_verify(int on);          // 2Eh
// 30h, all of what it returns.
struct DosVersion {
  uint8_t major, minor, oem;
  uint8_t revision_major, revision_minor, build;  // BL, CH, CL: the kernel's own version
};
DosVersion dos_version();
int dos_boot_drive();                 // 3305h: 1 = A; 3 (C) when the call fails
uint16_t dos_get_psp();               // 51h
void dos_get_vector(uint8_t n, uint16_t* seg, uint16_t* off);  // 35h
void dos_set_vector(uint8_t n, uint16_t seg, uint16_t off);    // 25h
