# Fuzzers that drive the tessera binary: a short run in CTest; run them by
# hand for longer (--seconds=N, --seed=N).
add_test(NAME fuzz_sessions COMMAND sessions_fuzz --seconds=20)
add_test(NAME fuzz_dos_calls COMMAND dos_calls_fuzz --seconds=20)
set_tests_properties(fuzz_sessions fuzz_dos_calls PROPERTIES ENVIRONMENT ${TEST_STATE_ENV})
