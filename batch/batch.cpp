// Batch contexts and the batch reader (first cut: no batch file runs yet).
#include "batch/batch.h"

batch_state_t batch_state;
batch_context*& current_batch = batch_state.current_batch;

const char* find_arg(int) { return nullptr; }
int batch(const char*, const char*, const char*) { return 1; }
char* readbatchline(int*, char*, int) { return nullptr; }
void exit_batch() {}
batch_context* batch_context_new() { return nullptr; }
void batch_context_reset(batch_context*) {}
void batch_context_clear(batch_context*) {}
int batch_set_args(const char*) { return 0; }
