/*
 * Writes a commit journal as plain lines and reads it back strictly. Parsing rejects any unknown
 * line and any text without a state line or the closing "end". It also rejects a journal that
 * names a folder or entry path outside the program folder, so a file cut off halfway never passes
 * as a plan.
 */
#include "UpdateJournal.h"

#include <sstream>

#include "EntryRules.h"

namespace updater {

namespace {

constexpr const char* kJournalHeader = "velquist-update-journal 1";

const char* StateName(UpdateJournal::State state) {
    switch (state) {
        case UpdateJournal::State::Commit:
            return "commit";
        case UpdateJournal::State::Done:
            return "done";
        case UpdateJournal::State::RollBack:
            return "rollback";
    }
    // Reached only for a value outside the three states.
    return "";
}

}  // namespace

std::string JournalText(const UpdateJournal& journal) {
    // The header comes first so that ParseJournal can reject any other file at its first line.
    std::string text = std::string(kJournalHeader) + "\n" + "state " + StateName(journal.state) + "\n";
    for (const auto& folder : journal.folders) text += "folder " + folder + "\n";
    for (const auto& entry : journal.entries)
        text += "entry " + std::string(entry.hadOld ? "1 " : "0 ") + entry.path + "\n";
    text += "end\n";
    return text;
}

bool ParseJournal(const std::string& text, UpdateJournal& journal) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return false;
    bool stateSeen = false;
    bool ended = false;
    while (std::getline(in, line)) {
        if (line == "end") {
            ended = true;
            break;
        }
        // If several state lines appear, the last one wins.
        if (line == "state commit" || line == "state done" || line == "state rollback") {
            journal.state = line == "state commit" ? UpdateJournal::State::Commit
                            : line == "state done" ? UpdateJournal::State::Done
                                                   : UpdateJournal::State::RollBack;
            stateSeen = true;
        } else if (line.rfind("folder ", 0) == 0) {
            // Everything after "folder " is the name, spaces included.
            journal.folders.push_back(line.substr(7));
        } else if (line.rfind("entry 0 ", 0) == 0 || line.rfind("entry 1 ", 0) == 0) {
            // Character 6 is the flag digit and the path starts at 8. Entries are appended to
            // whatever the journal already holds, so callers pass a fresh one.
            journal.entries.push_back({line[6] == '1', line.substr(8)});
        } else {
            return false;
        }
    }
    // A journal that lacks "end" was never written whole; any lines after "end" are ignored.
    if (!stateSeen || !ended) return false;
    // A journal only ever names places inside the program folder; anything else is not ours. (Names that
    // earlier versions took and the list's rules now refuse stay acceptable here.)
    for (const auto& folder : journal.folders) {
        if (!StaysInProgramFolder(folder)) return false;
    }
    for (const auto& entry : journal.entries) {
        if (!StaysInProgramFolder(entry.path)) return false;
    }
    return true;
}

}  // namespace updater
