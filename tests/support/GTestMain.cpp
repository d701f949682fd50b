// main() of the GoogleTest programs: GoogleTest's own, except that a run that skipped a case ends with
// kSkippedExitCode rather than with success.
#include <gtest/gtest.h>

#include "SkipExitCode.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return kSkippedExitCode;
    return result;
}
