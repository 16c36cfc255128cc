# Random coprocessor programs through the binary, bounded for CI.
add_test(NAME fuzz_esc_programs COMMAND esc_fuzz --seconds=5)
