#include "StopClients.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "AsciiText.h"
#include "OwnProcess.h"
#include "platform/process.h"

namespace setup {

namespace {

// The updater first: left running, it could start the client again at its end.
constexpr const char* kPrograms[] = {"update.exe", "Velquist.exe"};
constexpr const wchar_t* kWidePrograms[] = {L"update.exe", L"Velquist.exe"};
constexpr int kRounds = 3;
constexpr unsigned kWaitMs = 5000;

struct Match {
    std::size_t program;  // index into kPrograms
    OwnProcess process;
};

std::wstring InFolder(const std::wstring& folder, const wchar_t* name) {
    return folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
}

// The processes of this user that run one of the programs from folder, the updaters first; nullopt when
// the processes cannot be listed.
std::optional<std::vector<Match>> ProgramsIn(const std::wstring& folder) {
    std::optional<platform::ProcessSnapshot> snapshot = platform::ProcessSnapshot::Take();
    if (!snapshot) return std::nullopt;
    std::vector<Match> found;
    platform::ProcessEntry entry;
    for (bool more = snapshot->First(entry); more; more = snapshot->Next(entry)) {
        for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
            // The name is a cheap first sieve; the image's full path decides.
            if (!velquist::EqualsIgnoreAsciiCase(entry.exeName, kPrograms[i])) continue;
            std::optional<OwnProcess> process = OwnProcess::Open(entry.pid);
            if (process && process->RunsAsCurrentUser() &&
                SamePath(process->ImagePath(), InFolder(folder, kWidePrograms[i]))) {
                found.push_back({i, std::move(*process)});
            }
            break;
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Match& a, const Match& b) { return a.program < b.program; });
    return found;
}

}  // namespace

StopResult StopProgramsIn(const std::wstring& folder) {
    const std::wstring canonical = CanonicalFolder(folder);
    if (canonical.empty()) return StopResult::Failed;
    // A program may start another while its fellows end (the updater starts the client): look again.
    for (int round = 0; round < kRounds; ++round) {
        std::optional<std::vector<Match>> running = ProgramsIn(canonical);
        if (!running) return StopResult::Failed;
        if (running->empty()) return StopResult::NoneRunning;
        for (Match& match : *running) match.process.End(kWaitMs);
    }
    std::optional<std::vector<Match>> left = ProgramsIn(canonical);
    if (!left) return StopResult::Failed;
    return left->empty() ? StopResult::NoneRunning : StopResult::StillRunning;
}

}  // namespace setup
