#include "StopClients.h"

#include <optional>
#include <vector>

#include "ProcessLookup.h"
#include "ProgramNames.h"
#include "platform/process.h"
#include "platform/win32/textconv.h"

namespace setup {

namespace {

constexpr int kRounds = 3;
constexpr int kWaitMs = 5000;

// The processes of this user that run one of the programs from folder, the updaters first (left running,
// an updater could start the client again at its end); nullopt when the processes cannot be listed.
std::optional<std::vector<platform::ProcessHandle>> ProgramsIn(const std::string& folder) {
    std::vector<platform::ProcessHandle> found;
    for (const std::string& program : {velquist::UpdaterExeName(), velquist::ClientExeName()}) {
        std::optional<std::vector<platform::ProcessHandle>> running =
            velquist::FindProgramInFolder(folder, program);
        if (!running) return std::nullopt;
        for (platform::ProcessHandle& process : *running) found.push_back(std::move(process));
    }
    return found;
}

}  // namespace

StopResult StopProgramsIn(const std::wstring& folder) {
    const std::string utf8 = platform::win::Narrow(folder);
    if (utf8.empty()) return StopResult::Failed;
    // A program may start another while its fellows end (the updater starts the client): look again.
    for (int round = 0; round < kRounds; ++round) {
        std::optional<std::vector<platform::ProcessHandle>> running = ProgramsIn(utf8);
        if (!running) return StopResult::Failed;
        if (running->empty()) return StopResult::NoneRunning;
        for (platform::ProcessHandle& process : *running) {
            process.Terminate();
            process.WaitGone(kWaitMs);
        }
    }
    std::optional<std::vector<platform::ProcessHandle>> left = ProgramsIn(utf8);
    if (!left) return StopResult::Failed;
    return left->empty() ? StopResult::NoneRunning : StopResult::StillRunning;
}

}  // namespace setup
