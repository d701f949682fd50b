// Runs one staged update of a fixed list in the program folder given and dies on the way, as an updater
// killed from outside would:
//   staged_update_crash <program folder> download        dies halfway through the second file
//   staged_update_crash <program folder> commit <step>   dies before change <step> of the commit
//   staged_update_crash <program folder> obstacle <step> the same, with a commit that fails on its way
// Exit code 0: the commit succeeded, 3: it failed, anything else: the process was killed.
#include <cstdlib>
#include <string>

#include "KillSelf.h"
#include "StagedUpdate.h"
#include "StagedUpdateCrashList.h"
#include "TestFiles.h"

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const std::string folder = argv[1];
    const std::string mode = argv[2];
    const int dieAt = argc > 3 ? std::atoi(argv[3]) : -1;
    updater::StagedUpdate update(folder);
    if (!update.Begin()) return 4;
    for (const auto& file : crashlist::kFiles) {
        const auto staged = update.Add(file.entry);
        if (staged.status != updater::StagedUpdate::Status::Ready) return 5;
        const std::string path = Str(U8(staged.folder) / U8(file.name));
        if (mode == "download" && &file == &crashlist::kFiles[1]) {
            WriteRawFile(path, std::string(file.content).substr(0, 3));
            KillSelf();
        }
        WriteRawFile(path, file.content);
    }
    updater::StagedUpdate::SetCommitStepHookForTesting([&](int step) {
        // A file appears where the commit wants to put a new one: the commit fails and undoes itself.
        if (mode == "obstacle" && step == 0)
            WriteRawFile(Str(U8(folder) / U8(crashlist::kObstacle)), "not ours");
        if (step == dieAt) KillSelf();
    });
    return update.Commit() ? 0 : 3;
}
