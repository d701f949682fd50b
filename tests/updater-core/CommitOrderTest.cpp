// The order in which a commit reaches the disk, read from the system calls the process really makes
// (strace): what a power cut may leave depends on it, and no crash test can see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "StagedUpdate.h"
#include "StagedUpdateCrashList.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

struct Event {
    enum Kind { Flush, Move, Write, MakeFolder, Remove } kind;
    std::string path;  // the file flushed, written, made or removed; a move's source
    std::string to;    // a move's target
    std::string text;  // what a write wrote
};

std::optional<fs::path> FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
        std::error_code ec;
        if (end > start && fs::is_regular_file(candidate, ec)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// The string literals of a strace line, unescaped (\n, \t, \", \\, \xNN and octal).
std::vector<std::string> Literals(const std::string& line) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '<') {  // a descriptor's path (-y)
            i = line.find('>', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (line[i] != '"') continue;
        std::string text;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                text += line[i];
                continue;
            }
            const char c = line[++i];
            if (c == 'n') {
                text += '\n';
            } else if (c == 't') {
                text += '\t';
            } else if (c == 'x') {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else if (c >= '0' && c <= '7') {
                std::size_t digits = 1;
                while (digits < 3 && line[i + digits] >= '0' && line[i + digits] <= '7') ++digits;
                text += static_cast<char>(std::stoi(line.substr(i, digits), nullptr, 8));
                i += digits - 1;
            } else {
                text += c;
            }
        }
        found.push_back(text);
    }
    return found;
}

// The path of the first descriptor argument ("fsync(3</a/b>)").
std::string DescriptorPath(const std::string& line) {
    const auto open = line.find('<');
    const auto close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                   : line.substr(open + 1, close - open - 1);
}

// The calls that succeeded, in order.
std::vector<Event> ReadTrace(const fs::path& log) {
    std::vector<Event> events;
    std::string all = ReadAll(log);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        std::string line = all.substr(start, end - start);
        start = end + 1;
        const auto name = line.find_first_not_of("0123456789 ");
        const auto paren = line.find('(', name);
        const auto result = line.rfind(") = ");
        if (name == std::string::npos || paren == std::string::npos || result == std::string::npos) continue;
        if (line.compare(result + 4, 1, "-") == 0) continue;  // failed
        const std::string call = line.substr(name, paren - name);
        const auto literals = Literals(line.substr(paren, result - paren));
        if (call == "fsync" || call == "fdatasync") {
            events.push_back({Event::Flush, DescriptorPath(line), {}, {}});
        } else if ((call == "rename" || call == "renameat" || call == "renameat2") && literals.size() >= 2) {
            events.push_back({Event::Move, literals[0], literals[1], {}});
        } else if (call == "write" && !literals.empty()) {
            events.push_back({Event::Write, DescriptorPath(line), {}, literals[0]});
        } else if ((call == "mkdir" || call == "mkdirat") && !literals.empty()) {
            events.push_back({Event::MakeFolder, literals[0], {}, {}});
        } else if ((call == "unlink" || call == "unlinkat" || call == "rmdir") && !literals.empty()) {
            events.push_back({Event::Remove, literals[0], {}, {}});
        }
    }
    return events;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool Below(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

class CommitOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = Str(fs::canonical(folder_.path()));
        for (const auto& [path, content] : crashlist::kOld) {
            if (content == "<dir>") {
                fs::create_directories(folder_.path() / path);
            } else {
                WriteRawFile(folder_.File(path), content);
            }
        }
        staging_ = root_ + "/" + updater::StagedUpdate::kStagingName;
        journal_ = staging_ + "/journal";
    }

    // Runs the helper's update under strace; the calls it made, in order.
    std::vector<Event> Trace(const std::string& mode, int expectedExit) {
        const auto strace = FindOnPath("strace");
        if (!strace) {
            ADD_FAILURE() << "install strace (scripts/install-deps installs it)";
            return {};
        }
        const std::string log = Str(logFolder_.path() / "trace.log");
        const std::string helper = platform::ExecutableFolder() + "/" + HELPER;
        // A sanitized build's leak check cannot run under ptrace; the crash tests check the helper's leaks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        auto child = ChildProcess::Start(
            *strace,
            {"-f", "-y", "-s", "4096", "-o", log, "-e",
             "trace=write,fsync,fdatasync,rename,renameat,renameat2,mkdir,mkdirat,unlink,unlinkat,rmdir",
             helper, root_, mode, "-1"},
            {{"ASAN_OPTIONS", asanOptions}});
        if (!child) {
            ADD_FAILURE() << "cannot start " << Str(*strace);
            return {};
        }
        const auto exit = child->Wait(120000);
        EXPECT_TRUE(exit && !exit->signaled && exit->code == expectedExit)
            << "strace and the helper, mode " << mode << ": " << (exit ? exit->code : -1);
        return ReadTrace(log);
    }

    // First index from `from` on of a flush of path; events.size() when there is none before `until`.
    static std::size_t FlushOf(const std::vector<Event>& events, const std::string& path, std::size_t from,
                               std::size_t until) {
        for (std::size_t i = from; i < until && i < events.size(); ++i) {
            if (events[i].kind == Event::Flush && events[i].path == path) return i;
        }
        return events.size();
    }

    // The next change of the file system after index i: a move, a folder made, a name removed.
    static std::size_t NextChange(const std::vector<Event>& events, std::size_t i) {
        for (++i; i < events.size(); ++i) {
            if (events[i].kind == Event::Move || events[i].kind == Event::MakeFolder ||
                events[i].kind == Event::Remove)
                return i;
        }
        return events.size();
    }

    // Checks the order every commit keeps; gives the journal's states in the order they were published.
    std::vector<std::string> CheckOrder(const std::vector<Event>& events) {
        const std::string temp = journal_ + ".tmp";
        std::vector<std::string> states;
        std::optional<std::size_t> commit;
        std::size_t lastJournalWrite = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            if (e.kind == Event::Write && e.path == temp) lastJournalWrite = i;
            if (e.kind == Event::Move && e.to == journal_) {
                const std::string& text = events[lastJournalWrite].text;
                const auto state = text.find("state ");
                states.push_back(state == std::string::npos
                                     ? "?"
                                     : text.substr(state + 6, text.find('\n', state) - state - 6));
                if (!commit) commit = i;
                EXPECT_LT(FlushOf(events, temp, lastJournalWrite, i), i)
                    << "the journal's data is flushed before its rename (" << states.back() << ")";
                EXPECT_LT(FlushOf(events, staging_, i, NextChange(events, i)), events.size())
                    << "the journal's folder is flushed before the next change (" << states.back() << ")";
                continue;
            }
            const bool programChange =
                (e.kind == Event::Move && (!Below(e.path, staging_) || !Below(e.to, staging_))) ||
                (e.kind == Event::MakeFolder && commit);
            if (!programChange) continue;
            EXPECT_TRUE(commit) << "a change of the program folder before the journal: " << e.path;
            const std::string target = e.kind == Event::Move ? e.to : e.path;
            EXPECT_LT(FlushOf(events, Parent(target), i, NextChange(events, i)), events.size())
                << "the folder of " << target << " is flushed before the next change";
            if (e.kind == Event::Move && Parent(e.path) != Parent(e.to)) {
                EXPECT_LT(FlushOf(events, Parent(e.path), i, NextChange(events, i)), events.size())
                    << "the folder of " << e.path << " is flushed before the next change";
            }
        }
        if (!commit) {
            ADD_FAILURE() << "no journal was written";
            return states;
        }
        // Every staged file, with its name up to the program folder, is on the disk before "commit".
        const std::string files = staging_ + "/files/";
        int staged = 0;
        for (const auto& file : crashlist::kFiles) {
            const std::string path = files + file.entry;
            std::size_t written = 0;
            for (std::size_t i = 0; i < *commit; ++i) {
                if (events[i].kind == Event::Write && events[i].path == path) written = i;
            }
            if (written == 0) {
                ADD_FAILURE() << path << " was never written";
                continue;
            }
            ++staged;
            EXPECT_LT(FlushOf(events, path, written, *commit), *commit)
                << path << " is flushed before the commit";
            for (std::string folder = Parent(path); folder.size() >= root_.size(); folder = Parent(folder)) {
                EXPECT_LT(FlushOf(events, folder, written, *commit), *commit)
                    << folder << " is flushed after " << path << " was written and before the commit";
            }
        }
        EXPECT_EQ(staged, static_cast<int>(std::size(crashlist::kFiles)));
        return states;
    }

    TempFolder folder_;
    TempFolder logFolder_;
    std::string root_;
    std::string staging_;
    std::string journal_;
};

TEST_F(CommitOrderTest, EveryStepIsOnTheDiskBeforeTheNextOneThatDependsOnIt) {
    const auto events = Trace("commit", 0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(CheckOrder(events), (std::vector<std::string>{"commit", "done"}));
    // Each staged file was flushed before the move that put it in place (the check above asks it before
    // the journal; this one names the move).
    int placed = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind != Event::Move || !Below(e.path, staging_ + "/files") || Below(e.to, staging_)) continue;
        ++placed;
        EXPECT_LT(FlushOf(events, e.path, 0, i), i) << e.path << " is flushed before its move into place";
    }
    EXPECT_EQ(placed, static_cast<int>(std::size(crashlist::kFiles)));
}

TEST_F(CommitOrderTest, RollBackIsOnTheDiskBeforeAnythingIsUndone) {
    const auto events = Trace("obstacle", 3);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(CheckOrder(events), (std::vector<std::string>{"commit", "rollback"}));
    std::size_t rollback = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == Event::Move && events[i].to == journal_) rollback = i;
    }
    // A new file back into the staging folder, an old one back out of backup/: only once the journal says
    // "rollback" (CheckOrder found it on the disk before the next change).
    int undone = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        const bool undo =
            e.kind == Event::Move && ((!Below(e.path, staging_) && Below(e.to, staging_ + "/files")) ||
                                      (Below(e.path, staging_ + "/backup") && !Below(e.to, staging_)));
        if (!undo) continue;
        ++undone;
        EXPECT_GT(i, rollback) << "undone before the journal said so: " << e.path << " to " << e.to;
    }
    EXPECT_GT(undone, 0) << "the obstacle stops the commit halfway";
}

}  // namespace
