#include "shell/session.h"

#include <cstdlib>
#include <initializer_list>

#include "batch/batch.h"
#include "commands/environ.h"
#include "dos/envblock.h"
#include "dos/handlers.h"
#include "dos/search.h"
#include "input/alias.h"
#include "input/history.h"
#include "rtl/process.h"
#include "rtl/stdio.h"
#include "shell/init.h"
#include "shell/messages.h"
#include "shell/shell.h"

namespace {

struct ShellSession {
  ShellGlobals globals = shell_globals;
  InitState init = init_state;
  MessageState messages = message_state;
  batch_state_t batch = batch_state;
  EnvLibState env = env_lib_state;
  EnvironState environment = environ_state;
  SearchState search = search_state;
  HandlerState handlers = handler_state;
  AliasState aliases = alias_state;
  HistoryState history = history_state;
  bool stdin_eof = rtl::feof(rtl::std_in);

  // Starts every module afresh.
  static void fresh() {
    shell_globals = {};
    init_state = {};
    message_state = {};
    batch_state = {};
    env_lib_state = {};
    environ_state = {};
    search_state = {};
    handler_state = {};
    alias_state = {};
    history_state = {};
    for (rtl::Stream* s : {rtl::std_in, rtl::std_out, rtl::std_err}) rtl::clearerr(s);
  }
  void restore() const {
    shell_globals = globals;
    init_state = init;
    message_state = messages;
    batch_state = batch;
    env_lib_state = env;
    environ_state = environment;
    search_state = search;
    handler_state = handlers;
    alias_state = aliases;
    history_state = history;
    for (rtl::Stream* s : {rtl::std_in, rtl::std_out, rtl::std_err}) rtl::clearerr(s);
    if (stdin_eof) rtl::set_eof(rtl::std_in);
  }
};

}  // namespace

int run_secondary_shell() {
  ShellSession caller;
  rtl::RuntimeState runtime;
  ShellSession::fresh();
  rtl::swap_runtime(runtime);
  int code = shell_main();
  free(init_state.shell_path);
  free(init_state.user_autoexec);
  free(environ_state.last_value);
  free(search_state.last_found);
  alias_clear();
  history_clear();
  rtl::swap_runtime(runtime);
  caller.restore();
  return code;
}
