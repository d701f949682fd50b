// The client with its first scheduled update check 3 seconds after the start instead of 5 minutes (the
// next ones at the usual pace), asking the portal named by its first argument for the version list: the
// end-to-end test copies it into its program folder under the client's name. The shipped client has no
// such setting.
#include <QString>

#include <chrono>

#include "ClientMain.h"
#include "ScheduledUpdateCheck.h"

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    velquist::ScheduledUpdateCheck::setIntervalsForTesting(velquist::CheckIntervals{3s, 24h, 10min});
    if (argc > 1) velquist::ScheduledUpdateCheck::setPortalBaseForTesting(QString::fromLocal8Bit(argv[1]));
    return velquist::clientMain(1, argv);
}
