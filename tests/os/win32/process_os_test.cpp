#include <gtest/gtest.h>

#include "support.h"

namespace ostest {
void ExpectEndedByTerminate(const ExitInfo& exit) {
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.code, 0);
}
}  // namespace ostest
