// velquist-portal: the local demo portal. Stops on SIGINT/SIGTERM or after --quit-after seconds.

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include "PortalOptions.h"
#include "PortalServer.h"
#include "velquist/BuildConfig.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // When PortFromBase cannot give a port (0 or less), 8411 is used instead.
    const int defaultPort = portal::PortFromBase(velquist::build::kPortalBase);
    const portal::ParsedOptions parsed =
        portal::ParseOptions(args, defaultPort > 0 ? defaultPort : 8411, VQ_DEFAULT_UPDATE_ROOT);
    if (!parsed.options) {
        std::cerr << "velquist-portal: " << parsed.error << '\n' << portal::UsageText();
        // Bad arguments exit with 2, after the error and the usage text.
        return 2;
    }
    const portal::PortalOptions& options = *parsed.options;
    if (options.showHelp) {
        std::cout << portal::UsageText();
        return 0;
    }

    // Signals are taken by one waiting thread instead of a handler, so stopping the server is safe.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // The signals are blocked before the server and the stopper thread exist, so threads started
    // afterwards inherit the mask. SIGINT, SIGTERM and SIGHUP then stay pending for the stopper
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    portal::PortalServer server(options, std::cout);
    const int port = server.Bind();
    // Bind reports failure as -1.
    if (port <= 0) {
        std::cerr << "velquist-portal: cannot listen on 127.0.0.1:" << options.port
                  << " (is another server using the port?)\n";
        return 1;
    }
    std::error_code ec;
    // A missing update folder is only reported; the portal still starts.
    if (!std::filesystem::is_directory(options.updateRoot, ec))
        std::cerr << "velquist-portal: update folder " << options.updateRoot
                  << " does not exist; /soft/Velquist/ answers 404\n";
    std::cout << "velquist-portal listening on http://127.0.0.1:" << port << "/ (update files from "
              << options.updateRoot << ")" << std::endl;

    std::thread stopper([&server, &stopSignals, seconds = options.quitAfterSeconds] {
        siginfo_t info;
        // With a quit-after time, sigtimedwait ends on a stop signal or on the timeout, and EINTR
        // just waits again. In every case the server is stopped afterwards.
        if (seconds > 0) {
            const timespec timeout{seconds, 0};
            while (sigtimedwait(&stopSignals, &info, &timeout) < 0 && errno == EINTR) {
            }
        } else {
            int signal = 0;
            sigwait(&stopSignals, &signal);
        }
        server.Stop();
    });
    const bool ran = server.Run();
    // Wake the stopper if the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    // A server that could not run exits with 1.
    return ran ? 0 : 1;
}
