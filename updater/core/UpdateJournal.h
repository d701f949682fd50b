#pragma once
#include <string>
#include <vector>

// The journal of one commit of a staged update: the plan that the staging folder keeps while the files are
// moved into place, so that a run that was killed halfway is finished or undone by the next one. Its text is
// a stored format: later versions must keep reading what earlier ones wrote.
namespace updater {

struct UpdateJournal {
    enum class State { Commit, Done, RollBack };
    State state = State::Commit;
    std::vector<std::string> folders;  // folders the commit makes, in order
    struct Entry {
        bool hadOld = false;  // an installed file was there and is kept in backup/ until the end
        std::string path;
    };
    std::vector<Entry> entries;
};

// The journal's file name in the staging folder.
inline constexpr const char* kJournalName = "journal";

// The journal as its file holds it: a header line, the state, the folders, the entries, then "end".
std::string JournalText(const UpdateJournal& journal);

// Reads a journal's text; false when it is not one written in full by this program, or when it names a
// place outside the program folder.
bool ParseJournal(const std::string& text, UpdateJournal& journal);

}  // namespace updater
