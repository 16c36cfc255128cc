// CTTY: moves standard input, output and error to another device.
#include "dos/dosapi.h"
#include "rtl/io.h"
#include "rtl/stdio.h"
#include "shell/builtins.h"
#include "shell/messages.h"
#include "shell/misc.h"
#include "shell/redir.h"
#include "shell/shell.h"
#include "shell/status.h"

namespace {

void report_handles() {
  for (int fd = 0; fd < 3; ++fd) {
    int info = device_info(fd);
    if (!info) {
      if (dbg_output) rtl::printf("[Failed to read attributes of fd #%d]\n", fd);
      continue;
    }
    rtl::printf("[fd #%d is", fd);
    if (!(info & DEVINFO_DEVICE)) {
      rtl::printf(" a file");
    } else {
      if (info & DEVINFO_CON_IN) rtl::printf(" STDIN");
      if (info & DEVINFO_CON_OUT) rtl::printf(" STDOUT");
      if (info & DEVINFO_NUL) rtl::printf(" NUL");
      if (!(info & (DEVINFO_CON_IN | DEVINFO_CON_OUT | DEVINFO_NUL))) rtl::printf(" a device");
    }
    rtl::printf("]\n");
  }
}

// Makes fd a copy of dev, or, while a redirection holds fd, leaves dev in its
// place so that the device takes over when the redirection ends.
bool take_over(int fd, int dev, int& saved) {
  if (saved == -1) {
    bool ok = rtl::dup2(dev, fd) == 0;
    rtl::close(dev);
    return ok;
  }
  rtl::close(saved);
  saved = dev;
  return true;
}

}  // namespace

namespace builtin {

int ctty(char* args) {
  if (!*args) {
    show_message(M95_HELP_CTTY);
    return ST_FAILED;
  }
  report_handles();
  int in = open_dev_name(args, rtl::OF_RDONLY | rtl::OF_BINARY, 0);
  int out = open_dev_name(args, rtl::OF_WRONLY | rtl::OF_BINARY, 0);
  // Only a character device can be a terminal: a file would be overwritten
  // by the shell's output.
  if (in < 0 || out < 0 || !is_device(in) || !is_device(out)) {
    if (in >= 0) rtl::close(in);
    if (out >= 0) rtl::close(out);
    err_invalid_device(args);
    return ST_FAILED;
  }
  rtl::flushall();
  bool ok = rtl::dup2(out, 2) == 0;
  ok = take_over(0, in, oldinfd) && ok;
  ok = take_over(1, out, oldoutfd) && ok;
  if (!ok) {
    err_ctty_failed(args);
    return ST_FAILED;
  }
  return ST_OK;
}

}  // namespace builtin
