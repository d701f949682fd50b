#pragma once

// The exit code of a test program whose cases all passed but one or more skipped: CTest reports the test as
// skipped instead of passed (SKIP_RETURN_CODE, set by velquist_report_skips), and the test command fails on
// a skip that tests/expected-skips.txt does not list. A failure keeps its own code.
inline constexpr int kSkippedExitCode = 77;
