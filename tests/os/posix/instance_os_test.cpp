// The instance mark on Linux: one holder per key, a private folder for it, and peers told apart by user.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/instance.h"
#include "support.h"

using namespace ostest;
using platform::InstanceLock;

namespace {

class InstanceLinux : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_.path() / "runtime");
        fs::permissions(temp_.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(temp_.path() / "tmp");
        SetEnv("XDG_RUNTIME_DIR", Str(temp_.path() / "runtime"));
        const char* tmp = std::getenv("TMPDIR");
        savedTmp_ = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
        SetEnv("TMPDIR", Str(temp_.path() / "tmp"));
    }
    void TearDown() override {
        if (savedTmp_) {
            SetEnv("TMPDIR", *savedTmp_);
        } else {
            UnsetEnv("TMPDIR");
        }
    }
    TempFolder temp_;
    std::optional<std::string> savedTmp_;
};

// The first holder of a key gets Owner and a channel path named by the key inside the runtime
// folder. A second Acquire of the same key reports OtherInstance while that holder lives. A
// different key is independent. Destroying the holder with reset frees the key.
TEST_F(InstanceLinux, OneHolderPerKeyUntilItGoes) {
    std::optional<InstanceLock> first = InstanceLock::Acquire("velquist-a");
    // first is an optional only so that reset can end the lock partway through. The ASSERT stops
    // the test and prints error() when ownership was not won.
    ASSERT_EQ(first->state(), InstanceLock::State::Owner) << first->error();
    EXPECT_EQ(first->channelName(), Str(temp_.path() / "runtime/velquist-a"));
    // This temporary lives only to the end of the statement; it never became Owner, so it holds
    // nothing afterwards.
    EXPECT_EQ(InstanceLock::Acquire("velquist-a").state(), InstanceLock::State::OtherInstance);
    EXPECT_EQ(InstanceLock::Acquire("velquist-b").state(), InstanceLock::State::Owner);
    first.reset();
    EXPECT_EQ(InstanceLock::Acquire("velquist-a").state(), InstanceLock::State::Owner);
}

// Only a folder that no one else can enter holds the mark: a runtime folder open to others, or a folder
// of the fallback name that belongs to someone else, is passed over.
TEST_F(InstanceLinux, MarkLivesInAPrivateFolderOnly) {
    // The effective uid names the fallback folder: euid 1000 gives tmp/velquist-1000.
    const std::string uid = std::to_string(::geteuid());
    // Opening the runtime folder to everyone (0777) makes it unfit, so Acquire has to place the
    // mark under TMPDIR.
    fs::permissions(temp_.path() / "runtime", fs::perms::all, fs::perm_options::replace);
    InstanceLock open = InstanceLock::Acquire("velquist-a");
    ASSERT_EQ(open.state(), InstanceLock::State::Owner) << open.error();
    const fs::path fallback = temp_.path() / "tmp" / ("velquist-" + uid);
    EXPECT_EQ(open.channelName(), Str(fallback / "velquist-a"));
    struct stat st {};
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits; the fallback folder must be owner rwx and
    // nothing else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's folder under the fallback name: the next name in the fixed order.
    UnsetEnv("XDG_RUNTIME_DIR");
    fs::remove_all(fallback);
    fs::create_directories(fallback);
    // The fallback folder is recreated with mode 0777. Acquire must pass over it and append ".1":
    // uid 1000 gives tmp/velquist-1000.1/velquist-b.
    fs::permissions(fallback, fs::perms::all, fs::perm_options::replace);
    InstanceLock squatted = InstanceLock::Acquire("velquist-b");
    ASSERT_EQ(squatted.state(), InstanceLock::State::Owner) << squatted.error();
    EXPECT_EQ(squatted.channelName(), Str(temp_.path() / "tmp" / ("velquist-" + uid + ".1") / "velquist-b"));
}

// The listener's user as the system tells it, not as the listener claims it.
TEST_F(InstanceLinux, PeerOfAnotherUserIsTold) {
    // The temporary folder is opened to all so that a listener running as another user can bind
    // its socket inside it.
    fs::permissions(temp_.path(), fs::perms::all, fs::perm_options::replace);
    const std::string path = Str(temp_.path() / "listener");
    // Two rounds: a listener of this user must give PeerIsSameUser true, and one of another user
    // false. The second round needs root to change user; otherwise it records a failure and skips
    // the round.
    for (const bool otherUser : {false, true}) {
        SCOPED_TRACE(otherUser ? "listener of user nobody" : "listener of this user");
        if (otherUser && ::geteuid() != 0) {
            ADD_FAILURE() << "run as root to try a listener of another user";
            continue;
        }
        ::unlink(path.c_str());
        // The pipe tells the parent that the listener is bound and listening, so connect never
        // runs before listen.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // setgid comes before setuid because, once the uid is dropped, the group can no longer
            // be changed. Exit codes 3 and 4 tell which setup step failed in the parent's status
            // check.
            if (otherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The struct is value-initialized and strncpy copies at most size-1 bytes, so sun_path
            // always keeps a terminating zero.
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(server, 1) != 0)
                ::_exit(4);
            // After signalling readiness, the child blocks in accept and then read. It stays alive
            // while the parent queries the peer, and it exits only once the parent closes its end.
            [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
            const int client = ::accept(server, nullptr, nullptr);
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(client, &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the listener did not start";
        ::close(ready[0]);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(platform::PeerIsSameUser(socket), !otherUser);
        ::close(socket);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
