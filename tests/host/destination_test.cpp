// The destinations of zplot plot and the files zplot writes: a job counts as
// delivered only when every byte was taken (a full disk, a file-size limit, a
// printer that resets the connection or stops reading are failures), waits
// are bounded from their start and end at once on cancel, an output file is
// put in place only when whole, and nothing zplot did not create is removed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "cancellable_wait.h"
#include "destination.h"
#include "output_file.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The names in a folder, sorted, so a file left behind shows.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A scratch folder of its own per test.
class Scratch : public ScratchFolder {
public:
    Scratch() : ScratchFolder("zplot_dest_") {}
    std::vector<std::string> names() const { return names_in(path()); }
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 23);
    return s;
}

// Sends `job` through a destination as the driver's plotter I/O does: open,
// writes of 64 KiB, close; then the host's finish.
struct Sent {
    bool opened = false, all_taken = false, finished = false;
    int64_t delivered = 0;
    std::string failure;
    double seconds = 0;
};
Sent send_job(Destination& d, const std::string& job) {
    Sent s;
    const auto start = Clock::now();
    s.opened = d.open();
    if (s.opened) {
        s.all_taken = true;
        for (size_t at = 0; at < job.size() && s.all_taken; at += 65536) {
            const int n = int(std::min<size_t>(65536, job.size() - at));
            s.all_taken = d.write(job.data() + at, n) == n;
        }
        d.close();
        s.finished = d.finish();
    } else {
        d.discard();
    }
    s.delivered = d.delivered();
    s.failure = d.failure();
    s.seconds = seconds_since(start);
    return s;
}

// --------------------------------------------------------------------------
// Files

TEST(OutputFile, AWholeFileReplacesTheTargetAndKeepsItsPermissions) {
    Scratch dir;
    write_all(dir / "job.prn", "the user's earlier file");
    chmod((dir / "job.prn").c_str(), 0640);
    auto d = make_file_destination((dir / "job.prn").string());
    const std::string job = pattern(200000);
    const Sent s = send_job(*d, job);
    EXPECT_TRUE(s.finished) << s.failure;
    EXPECT_EQ(s.delivered, 200000);
    EXPECT_EQ(read_all(dir / "job.prn"), job);
    EXPECT_EQ(fs::status(dir / "job.prn").permissions(), fs::perms(0640));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.prn"});
}

// A file of many MiB, handed to the disk piece by piece while it is written,
// arrives whole and in order, written in pieces that do not fill whole pages.
TEST(OutputFile, ALargeFileInOddPiecesArrivesWhole) {
    Scratch dir;
    const std::string job = pattern((size_t(40) << 20) + 7);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open((dir / "job.prn").string(), error)) << error;
    for (size_t at = 0; at < job.size(); at += 9973)
        ASSERT_TRUE(out.write(job.data() + at, std::min<size_t>(9973, job.size() - at), error)) << error;
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_TRUE(read_all(dir / "job.prn") == job);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.prn"});
}

TEST(OutputFile, ALinkStaysAndTheFileItNamesIsReplaced) {
    Scratch dir;
    write_all(dir / "real.prn", "old");
    fs::create_symlink(dir / "real.prn", dir / "link.prn");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open((dir / "link.prn").string(), error)) << error;
    ASSERT_TRUE(out.write("new", 3, error));
    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.prn"));
    EXPECT_EQ(read_all(dir / "real.prn"), "new");
}

// Writes `text` to `path` through an OutputFile; false with `error` set.
bool write_through(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    return out.open(path, error) && out.write(text.data(), text.size(), error) && out.commit(error);
}

// Everything in a folder and its subfolders, as paths relative to it, with
// the text of each link, so that a file left behind or a link changed shows.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string entry = e.path().lexically_relative(folder).string();
        if (e.is_symlink()) entry += " -> " + fs::read_symlink(e.path()).string();
        out.push_back(entry);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a path leads to is written, and what leads there stays: both names of
// a file with two hard links read the new bytes (the file is copied into, so
// it keeps its inode, and is cut or grown to the new length); a dangling link
// makes the file it names, as a shell's redirection does (alone, in a chain,
// across folders); a file whose name is as long as a name may be is replaced
// like any other. Nothing is left beside them.
TEST(OutputFile, LinksAndLongNamesAreWrittenWhereTheyLead) {
    const std::string longest(NAME_MAX, 'n');
    const std::string text = "the new file";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string target;                // the path given, in the case's folder
        std::vector<std::string> written;  // what reads the new file afterwards
        std::vector<std::string> tree;     // all that is in the folder afterwards
        bool same_inode;                   // the target was there and keeps its inode
    } cases[] = {
        {"a file with a second hard link, longer than the new one",
         [](const fs::path& d) {
             write_all(d / "job.prn", "the user's earlier file, longer than the new one");
             fs::create_hard_link(d / "job.prn", d / "other.prn");
         },
         "job.prn", {"job.prn", "other.prn"}, {"job.prn", "other.prn"}, true},
        {"a file with a second hard link, shorter than the new one",
         [](const fs::path& d) {
             write_all(d / "job.prn", "old");
             fs::create_hard_link(d / "job.prn", d / "other.prn");
         },
         "job.prn", {"job.prn", "other.prn"}, {"job.prn", "other.prn"}, true},
        {"a dangling link", [](const fs::path& d) { fs::create_symlink("missing.prn", d / "link.prn"); }, "link.prn",
         {"missing.prn"}, {"link.prn -> missing.prn", "missing.prn"}, false},
        {"a chain of dangling links into a subfolder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("b.prn", d / "a.prn");
             fs::create_symlink("sub/c.prn", d / "b.prn");
         },
         "a.prn", {"sub/c.prn"}, {"a.prn -> b.prn", "b.prn -> sub/c.prn", "sub", "sub/c.prn"}, false},
        {"a dangling link from a subfolder, relative to the link",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("../up.prn", d / "sub" / "link.prn");
         },
         "sub/link.prn", {"up.prn"}, {"sub", "sub/link.prn -> ../up.prn", "up.prn"}, false},
        {"a file with the longest name", [&](const fs::path& d) { write_all(d / longest, "earlier"); }, longest,
         {longest}, {longest}, false},
        {"a new file with the longest name", [](const fs::path&) {}, longest, {longest}, {longest}, false},
    };
    Scratch dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / std::to_string(&c - cases);
        fs::create_directory(folder);
        c.make(folder);
        struct stat before{}, after{};
        const bool existed = stat((folder / c.target).c_str(), &before) == 0;
        std::string error;
        ASSERT_TRUE(write_through((folder / c.target).string(), text, error)) << error;
        for (const std::string& name : c.written) EXPECT_EQ(read_all(folder / name), text) << name;
        EXPECT_EQ(tree_of(folder), c.tree);
        ASSERT_EQ(stat((folder / c.target).c_str(), &after), 0);
        if (existed) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.same_inode);
        }
    }
}

// Runs `body` in a child process as the user nobody (uid and gid 65534, in
// the supplementary groups `groups`), in the folder `folder`, which that
// user need not be able to reach. The child's exit status: 0 when `body`
// answered true, 1 when false, 3 when it could not become nobody.
int in_child_as_nobody(const fs::path& folder, const std::vector<gid_t>& groups, const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || setgroups(groups.size(), groups.data()) != 0 || setgid(65534) != 0 ||
            setuid(65534) != 0)
            _exit(3);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Written by an ordinary user (nobody): a file that the user may write but
// not make its own again (another user's, in a folder the user may write or
// in a sticky one; a group's in the group's shared folder) has the new file
// copied into it, and keeps its inode, owner, group and mode; the user's own
// file of a group the user is in is replaced by a new file given the same
// owner, group and mode. Either way it reads the new file alone (shorter
// than the old one) and nothing is left beside it. Only root can make the
// other users' files.
TEST(OutputFile, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files of other users";
    struct Case {
        const char* name;
        uid_t folder_owner;
        gid_t folder_group;
        mode_t folder_mode;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::vector<gid_t> groups;  // nobody's
        bool copied_in;
    } cases[] = {
        {"another user's file", 0, 0, 0777, 0, 0, 0666, {}, true},
        {"another user's file in a sticky folder", 0, 0, 01777, 1000, 1000, 0646, {}, true},
        {"a group's file in its shared folder", 1000, 2000, 02770, 1000, 2000, 0660, {2000}, true},
        {"the user's own file of its group", 0, 0, 0777, 65534, 2000, 0640, {2000}, false},
    };
    Scratch dir;
    chmod(dir.path().c_str(), 0755);
    const std::string text = "the new file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / std::to_string(&c - cases), target = folder / "job.prn";
        fs::create_directory(folder);
        write_all(target, "the user's earlier file, longer than the new one");
        ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        ASSERT_EQ(chown(folder.c_str(), c.folder_owner, c.folder_group), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
        struct stat before{}, after{};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        const int status = in_child_as_nobody(folder, c.groups, [&] {
            std::string error;
            if (write_through("job.prn", text, error)) return true;
            std::fprintf(stderr, "%s: %s\n", c.name, error.c_str());
            return false;
        });
        ASSERT_NE(status, 3) << "the child could not become nobody";
        EXPECT_EQ(status, 0);
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.copied_in);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(read_all(target), text);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"job.prn"});
    }
}

// A link in a shared folder (sticky and world-writable, as /tmp) is followed
// only when it is the user's or the folder owner's, as the kernel follows it:
// one that another user planted there, to an existing file or to none, is
// refused before anything is written, and nothing is made or changed. A link
// in a folder that is not shared that way is followed. Only root can make
// the other users' links.
TEST(OutputFile, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make links of other users";
    struct Case {
        const char* name;
        mode_t folder_mode;
        uid_t folder_owner, link_owner;
        bool dangling, refused;
    } cases[] = {
        {"another user's link to a file", 01777, 0, 65534, false, true},
        {"another user's link to no file", 01777, 0, 65534, true, true},
        {"the folder owner's link", 01777, 65534, 65534, false, false},
        {"the user's own link", 01777, 65534, 0, true, false},
        {"another user's link in a folder that is not sticky", 0777, 0, 65534, false, false},
        {"another user's link in a sticky folder only its group writes", 01770, 0, 65534, true, false},
    };
    Scratch dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shared = dir / std::to_string(&c - cases), file = dir / (std::to_string(&c - cases) + ".prn");
        const fs::path link = shared / "link.prn";
        fs::create_directory(shared);
        if (!c.dangling) write_all(file, "the user's file");
        fs::create_symlink(file, link);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, gid_t(-1)), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, 0), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        std::string checked, opened;
        EXPECT_EQ(check_output_path(link.string(), checked), !c.refused) << checked;
        EXPECT_EQ(write_through(link.string(), "new", opened), !c.refused) << opened;
        if (c.refused) {
            EXPECT_EQ(checked, link.string() + ": cannot be written (it is a link that another user made in the shared "
                                               "folder " + shared.string() + ", which is not followed)");
            EXPECT_EQ(opened, checked);
            EXPECT_EQ(fs::exists(file) ? read_all(file) : "(none)", c.dangling ? "(none)" : "the user's file");
        } else {
            EXPECT_EQ(read_all(file), "new");
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(names_in(shared), std::vector<std::string>{"link.prn"});
    }
}

// A job that is not whole leaves the user's earlier file as it was and no
// file of zplot's beside it: a discarded job (cancelled, or failed in the
// driver), and a file-size limit hit in the middle of the job file (the limit
// stands in for a full disk; SIGXFSZ ignored, as zplot's main ignores it).
// Through zplot a limit the job file reaches stops the driver's own packet
// file first, the same bytes in the temporary folder: only here does the job
// file meet it.
TEST(OutputFile, AJobNotWholeLeavesTheEarlierFile) {
    Scratch dir;
    const fs::path target = dir / "job.prn";
    write_all(target, "earlier");
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(target.string(), error));
        ASSERT_TRUE(out.write("partial", 7, error));
        out.discard();
    }
    EXPECT_EQ(read_all(target), "earlier");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.prn"});

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 1000000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto d = make_file_destination(target.string());
    // Larger than the file's stream buffer, so the limit shows while the job
    // is still being written.
    const Sent s = send_job(*d, pattern(3000000));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(s.finished);
    EXPECT_LT(s.delivered, 3000000);
    EXPECT_NE(s.failure.find("File too large"), std::string::npos) << s.failure;
    EXPECT_NE(s.failure.find(target.string()), std::string::npos) << s.failure;
    d.reset();
    EXPECT_EQ(read_all(target), "earlier");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.prn"});
}

// Runs `body` in a child process in which the system call `call` fails with
// `error` whenever its argument `arg` has one of `bits` set (a seccomp
// filter), as on a system that lacks what those bits ask for. The child's
// exit status: 0 when `body` answered true, 1 when false, 2 when the filter
// could not be set.
int in_child_refusing(long call, int arg, uint32_t bits, int error, const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The low word of the argument.
        const uint32_t at = uint32_t(offsetof(seccomp_data, args) + size_t(arg) * 8 +
                                     (std::endian::native == std::endian::big ? 4 : 0));
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(call), 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The new file is put in place however the system lets it be made and named:
// unnamed and linked with AT_EMPTY_PATH (the link through /proc refused),
// unnamed and linked through /proc (AT_EMPTY_PATH refused, as a kernel
// refuses it to the unprivileged), or named beside the target where the file
// system refuses O_TMPFILE; and where the folder refuses to have the target
// renamed over (EPERM, as a sticky folder refuses it), copied into the
// target, which keeps its inode. Each for a new target and for one it
// replaces (keeping its mode, and cut to the new, shorter length): only the
// named file is seen before the commit, under a name of fixed length, the
// file in place reads back, and nothing else is left.
TEST(OutputFile, TheNewFileIsPutInPlaceHoweverItIsMade) {
    Scratch dir;
    struct Route {
        const char* name;
        long call;
        int arg;
        uint32_t bits;
        int error;
        bool named, copied_in;
    } routes[] = {
        {"linked with AT_EMPTY_PATH", SYS_linkat, 4, AT_SYMLINK_FOLLOW, EPERM, false, false},
        {"linked through /proc", SYS_linkat, 4, AT_EMPTY_PATH, ENOENT, false, false},
        {"named beside the target", SYS_openat, 2, uint32_t(O_TMPFILE & ~O_DIRECTORY), EOPNOTSUPP, true, false},
        // (Any renameat: the low word of its first name's address is never 0.)
        {"renamed nowhere", SYS_renameat, 1, 0xffffffffu, EPERM, false, true},
    };
    for (const Route& route : routes)
        for (const bool replaces : {false, true}) {
            const std::string label = std::string(route.name) + (replaces ? ", replacing a file" : ", a new file");
            const fs::path folder = dir / (std::to_string(&route - routes) + (replaces ? "r" : "n"));
            fs::create_directory(folder);
            const fs::path target = folder / "job.prn";
            struct stat before{};
            if (replaces) {
                write_all(target, "the user's earlier file");
                chmod(target.c_str(), 0640);
                stat(target.c_str(), &before);
            }
            const int status = in_child_refusing(route.call, route.arg, route.bits, route.error, [&] {
                auto failed = [&](const std::string& why) {
                    std::fprintf(stderr, "%s: %s\n", label.c_str(), why.c_str());
                    return false;
                };
                OutputFile out;
                std::string error;
                if (!out.open(target.string(), error) || !out.write("new", 3, error)) return failed(error);
                const std::vector<std::string> writing = names_in(folder);
                const size_t seen = writing.size() - (replaces ? 1 : 0);
                if (seen != (route.named ? 1u : 0u))
                    return failed(std::to_string(seen) + " names seen beside the target while it is written");
                if (route.named && (writing[0].size() != 24 || writing[0].rfind(".zplot-", 0) != 0 ||
                                    writing[0].find_first_not_of("0123456789abcdef", 7) != 19 ||
                                    !writing[0].ends_with(".part")))
                    return failed("the new file is named " + writing[0]);
                if (!out.commit(error)) return failed(error);
                MappedFile back;
                if (!out.read_back(back, error)) return failed(error);
                const std::string_view in_place(reinterpret_cast<const char*>(back.bytes().data()), back.bytes().size());
                if (read_all(target) != "new" || in_place != "new") return failed("the target does not hold the file");
                if (replaces && fs::status(target).permissions() != fs::perms(0640))
                    return failed("the replaced file's mode was not kept");
                struct stat after{};
                stat(target.c_str(), &after);
                if (replaces && (after.st_ino == before.st_ino) != route.copied_in)
                    return failed(route.copied_in ? "the target was replaced" : "the target was written over");
                if (names_in(folder) != std::vector<std::string>{"job.prn"})
                    return failed("files were left beside the target");
                return true;
            });
            if (status == 2) GTEST_SKIP() << "no seccomp filter can be set here";
            EXPECT_EQ(status, 0) << label;
        }
}

// A device is written in place and never removed; a full device (the bytes
// go nowhere) is a failure. /dev/full refuses every byte at the flush.
TEST(OutputFile, ADeviceIsWrittenInPlaceAndKept) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    auto d = make_file_destination("/dev/full");
    const Sent s = send_job(*d, pattern(1000));
    EXPECT_FALSE(s.finished);
    EXPECT_NE(s.failure.find("No space left on device"), std::string::npos) << s.failure;
    d.reset();
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    auto null = make_file_destination("/dev/null");
    EXPECT_TRUE(send_job(*null, pattern(1000)).finished);
}

// Outputs that cannot be written are refused before anything is drawn, with
// the path once in the message; what is there stays.
TEST(OutputFile, OutputsThatCannotBeWrittenAreRefused) {
    Scratch dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string path, said;
    } cases[] = {
        {(dir / "fifo").string(), "a FIFO"},
        {(dir / "folder").string(), "a folder"},
        {(dir / "missing" / "job.prn").string(), "does not exist"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(check_output_path(c.path, error)) << c.path;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find(c.path), error.rfind(c.path)) << "path said twice: " << error;
        OutputFile out;
        error.clear();
        EXPECT_FALSE(out.open(c.path, error)) << c.path;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // A file named in the root folder: its folder is "/", which is there
    // (whether the user may write in it is the system's business).
    std::string error;
    const bool in_root = check_output_path("/zr-no-such-output.prn", error);
    EXPECT_TRUE(in_root || error.find("(the folder /: ") != std::string::npos) << error;
}

TEST(OutputFile, SameFileIsFoundByDeviceAndInode) {
    Scratch dir;
    write_all(dir / "a.png", "x");
    fs::create_hard_link(dir / "a.png", dir / "hard.png");
    fs::create_symlink(dir / "a.png", dir / "soft.png");
    write_all(dir / "b.png", "x");
    const std::string a = (dir / "a.png").string();
    EXPECT_TRUE(same_file(a, (dir / "hard.png").string()));
    EXPECT_TRUE(same_file(a, (dir / "soft.png").string()));
    EXPECT_TRUE(same_file(a, (dir / "." / "a.png").string()));
    EXPECT_FALSE(same_file(a, (dir / "b.png").string()));
    // Two outputs not made yet.
    EXPECT_TRUE(same_file((dir / "new.prn").string(), (dir / "folder" / ".." / "new.prn").string()));
    EXPECT_FALSE(same_file((dir / "new.prn").string(), (dir / "new2.prn").string()));
    EXPECT_TRUE(same_file("-", "-"));
    EXPECT_FALSE(same_file("-", a));
}

TEST(OutputFile, AnInputMustBeARegularFile) {
    Scratch dir;
    ASSERT_EQ(mkfifo((dir / "image.png").c_str(), 0600), 0);
    std::string error;
    const auto start = Clock::now();
    EXPECT_EQ(open_input_file((dir / "image.png").string(), error), nullptr);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(error, (dir / "image.png").string() + ": not a regular file");
    write_all(dir / "real.png", "abc");
    uint64_t size = 0;
    std::FILE* f = open_input_file((dir / "real.png").string(), error, &size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(size, 3u);
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 4, f), 3u);
    std::fclose(f);
    // A missing input is missing, not something that cannot be written.
    EXPECT_EQ(open_input_file((dir / "gone.png").string(), error), nullptr);
    EXPECT_EQ(error, (dir / "gone.png").string() + ": No such file or directory");
}

// --------------------------------------------------------------------------
// The network printer

// A printer on the loopback address that does one thing with a connection.
class Listener {
public:
    using Behaviour = std::function<void(int client)>;
    explicit Listener(Behaviour behaviour, int receive_buffer = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
        m_port = ntohs(a.sin_port);
        listen(m_fd, 1);
        m_thread = std::thread([this, behaviour] {
            const int c = accept(m_fd, nullptr, nullptr);
            if (c < 0) return;
            behaviour(c);
            ::close(c);
        });
    }
    ~Listener() {
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1, m_port = 0;
    std::thread m_thread;
};

// Reads until the peer's end (or `limit` bytes); what arrived in `got`.
void read_until_end(int c, std::atomic<int64_t>& got, int64_t limit = INT64_MAX) {
    timeval tv{5, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[65536];
    while (got < limit) {
        const ssize_t n = recv(c, buffer, size_t(std::min<int64_t>(sizeof buffer, limit - got)), 0);
        if (n <= 0) break;
        got += n;
    }
}

// Closes with a reset in place of an orderly end.
void reset(int c) {
    linger l{1, 0};
    setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// Short limits, so a wait that is not cut short shows in the time taken.
DestinationOptions quick() {
    DestinationOptions o;
    o.timeouts.connect_ms = 1000;
    o.timeouts.write_ms = 400;
    o.timeouts.finish_ms = 400;
    o.timeouts.answer_ms = 400;
    return o;
}

TEST(SocketDestination, APrinterThatTakesEverythingAndEndsGetsTheWholeJob) {
    std::atomic<int64_t> got{0};
    const std::string job = pattern(960556);
    Sent s;
    {
        Listener printer([&](int c) { read_until_end(c, got); });
        auto d = make_socket_destination("127.0.0.1", printer.port(), quick());
        s = send_job(*d, job);
    }
    EXPECT_TRUE(s.finished) << s.failure;
    EXPECT_EQ(s.delivered, 960556);
    EXPECT_EQ(got, 960556);
}

// Waits until the test lets the printer go (five seconds at most).
void hold(const std::atomic<bool>& release) {
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Printers that lose the tail: each is a failed delivery, said in words,
// within the time limits.
TEST(SocketDestination, APrinterThatLosesTheTailIsAFailure) {
    const int64_t job = 960556;
    struct Case {
        const char* name;
        std::function<void(int, std::atomic<int64_t>&, const std::atomic<bool>&)> printer;
        std::vector<std::string> said;  // one of these
    } cases[] = {
        {"resets after 300 KB",
         [](int c, std::atomic<int64_t>& got, const std::atomic<bool>&) {
             read_until_end(c, got, 300 * 1024);
             reset(c);
         },
         {"Connection reset", "Broken pipe"}},
        {"takes everything, then resets",
         [&](int c, std::atomic<int64_t>& got, const std::atomic<bool>&) {
             read_until_end(c, got, job);
             reset(c);
         },
         {"ended the connection with an error: Connection reset"}},
        {"takes everything and never ends",
         [&](int c, std::atomic<int64_t>& got, const std::atomic<bool>& release) {
             read_until_end(c, got, job);
             hold(release);
         },
         {"did not end the connection within 0.4 s of the last byte"}},
        {"stops reading", [](int, std::atomic<int64_t>&, const std::atomic<bool>& release) { hold(release); },
         {"took no data for 0.4 s"}},
    };
    // Larger than what the two ends' buffers can hold, so a printer that
    // stops reading makes a write wait.
    const std::string big = pattern(64 << 20);
    for (const Case& c : cases) {
        std::atomic<int64_t> got{0};
        std::atomic<bool> release{false};
        Sent s;
        {
            Listener printer([&](int fd) { c.printer(fd, got, release); }, 4096);
            auto d = make_socket_destination("127.0.0.1", printer.port(), quick());
            s = send_job(*d, std::string(c.name) == "stops reading" ? big : big.substr(0, size_t(job)));
            release = true;
        }
        EXPECT_FALSE(s.finished) << c.name;
        bool said = false;
        for (const std::string& text : c.said) said = said || s.failure.find(text) != std::string::npos;
        EXPECT_TRUE(said) << c.name << ": " << s.failure;
        EXPECT_NE(s.failure.find("printer 127.0.0.1:"), std::string::npos) << s.failure;
        EXPECT_LT(s.seconds, 1.5) << c.name;
    }
}

TEST(SocketDestination, ARefusedConnectionIsSaid) {
    int port = 0;
    {
        Listener gone([](int) {});
        port = gone.port();
    }
    auto d = make_socket_destination("127.0.0.1", port, quick());
    const Sent s = send_job(*d, "x");
    EXPECT_FALSE(s.opened);
    EXPECT_EQ(s.failure, "printer 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

// A CUPS server that takes the connection and never answers is given the
// time limit, and a cancel ends the wait for it at once, although libcups
// itself would wait and connect again.
TEST(CupsDestination, AServerThatNeverAnswersIsGivenItsLimitAndACancelEndsTheWait) {
    // One server for both, as libcups keeps its server per thread, read
    // from the environment when a thread first asks: it takes the first
    // connection and holds it; later ones wait in its queue unanswered.
    std::atomic<bool> done{false};
    Listener server([&](int) { hold(done); });
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "the time limit");
        cancel::reset();
        auto d = make_cups_destination("plotter", quick());
        std::thread canceller([&] {
            if (!cancelled) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancel::request();
        });
        const auto start = Clock::now();
        const bool found = d->check();
        const double seconds = seconds_since(start);
        canceller.join();
        cancel::reset();
        EXPECT_FALSE(found);
        if (cancelled) {
            EXPECT_EQ(d->failure(), "cancelled while waiting for the CUPS server 127.0.0.1 to find the queue");
            EXPECT_LT(seconds, 0.6);
        } else {
            EXPECT_EQ(d->failure(),
                      "the CUPS server 127.0.0.1 did not answer within 0.4 s (waiting for it to find the queue)");
            EXPECT_GT(seconds, 0.35);
            EXPECT_LT(seconds, 2.0);
        }
    }
    unsetenv("CUPS_SERVER");
    done = true;
}

// A cancel ends a wait at once, whether it comes before the wait or during
// it, against a printer that reads nothing or one that reads slowly, and says
// only that zplot was waiting for the printer; signals do not make a wait
// start over.
void on_alarm(int) {}

TEST(SocketDestination, ACancelEndsTheWaitAtOnceAndSignalsDoNotRestartIt) {
    struct Case {
        bool cancel, reads_slowly;
    } cases[] = {{true, false}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        const bool cancel = c.cancel, reads_slowly = c.reads_slowly;
        SCOPED_TRACE(reads_slowly ? "a printer that reads slowly" : "a printer that reads nothing");
        cancel::reset();
        std::atomic<bool> done{false}, connected{false};
        Sent s;
        int port = 0;
        {
            Listener printer([&](int c) {
                connected = true;
                char buffer[1024];
                while (!done) {
                    if (reads_slowly) recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }, 4096);
            port = printer.port();
            DestinationOptions o = quick();
            o.timeouts.write_ms = 1000;
            auto d = make_socket_destination("127.0.0.1", printer.port(), o);
            // A signal every 50 ms interrupts every wait.
            struct sigaction action {}, old {};
            action.sa_handler = on_alarm;
            sigaction(SIGALRM, &action, &old);
            itimerval every{{0, 50000}, {0, 50000}}, off{};
            setitimer(ITIMER_REAL, &every, nullptr);
            // The cancel comes while the job is being sent, not while a busy
            // machine is still connecting.
            std::thread canceller([&] {
                if (!cancel) return;
                hold(connected);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                cancel::request();
            });
            s = send_job(*d, pattern(64 << 20));
            canceller.join();
            setitimer(ITIMER_REAL, &off, nullptr);
            sigaction(SIGALRM, &old, nullptr);
            done = true;
        }
        cancel::reset();
        EXPECT_FALSE(s.finished);
        const std::string printer = "printer 127.0.0.1:" + std::to_string(port);
        if (cancel && !reads_slowly) {
            EXPECT_EQ(s.failure, "cancelled while waiting for " + printer + " to take more data");
            EXPECT_LT(s.seconds, 1.0);
        } else if (cancel) {
            // Caught waiting, or between two sends.
            EXPECT_TRUE(s.failure == "cancelled while waiting for " + printer + " to take more data" ||
                        s.failure == "cancelled while sending to " + printer)
                << s.failure;
            EXPECT_LT(s.seconds, 1.0);
        } else {
            EXPECT_NE(s.failure.find("took no data for 1 s"), std::string::npos) << s.failure;
            EXPECT_GT(s.seconds, 0.95);
            EXPECT_LT(s.seconds, 2.0);
        }
    }
}

// What the printer's TCP stack acknowledged decides a cancel: a printer that
// has read every byte holds the whole job whether or not it has ended the
// connection, and one that stopped reading holds what it read and at most its
// receive buffer more, never all that was handed to the connection.
TEST(SocketDestination, ACancelIsTooLateOnlyWhenThePrinterAcknowledgedEveryByte) {
    struct Case {
        const char* name;
        int64_t reads;        // the printer reads this much, then stops
        bool ends;            // and ends the connection after the last byte
        bool finished;
    } cases[] = {
        {"reads everything and holds the connection", INT64_MAX, false, true},
        {"reads everything and ends the connection", INT64_MAX, true, true},
        {"stops reading after 256 KiB", 256 << 10, false, false},
    };
    const std::string job = pattern(4 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel::reset();
        std::atomic<int64_t> got{0};
        std::atomic<bool> done{false};
        Sent s;
        int64_t acknowledged = -1;
        {
            Listener printer([&](int fd) {
                read_until_end(fd, got, c.reads == INT64_MAX ? int64_t(job.size()) : c.reads);
                if (!c.ends) hold(done);
            }, 8192);
            DestinationOptions o = quick();
            o.timeouts.write_ms = o.timeouts.finish_ms = 5000;
            auto d = make_socket_destination("127.0.0.1", printer.port(), o);
            // The cancel comes once the printer has read what it reads and
            // zplot waits on it.
            std::thread canceller([&] {
                for (int i = 0; i < 500 && got < std::min<int64_t>(c.reads, int64_t(job.size())); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                cancel::request();
            });
            s = send_job(*d, job);
            acknowledged = d->acknowledged();
            canceller.join();
            done = true;
        }
        cancel::reset();
        EXPECT_EQ(s.finished, c.finished) << s.failure;
        EXPECT_LT(s.seconds, 3.0);
        if (c.finished) {
            EXPECT_EQ(acknowledged, int64_t(job.size()));
        } else {
            EXPECT_GE(acknowledged, c.reads);
            EXPECT_LE(acknowledged, c.reads + (512 << 10));
            EXPECT_LT(acknowledged, s.delivered);
        }
    }
}

// --------------------------------------------------------------------------
// Naming a destination

TEST(Destination, NamesAreSplitAsURIs) {
    struct Case {
        const char* text;
        const char* name;  // null: refused
    } cases[] = {
        {"job.prn", "job.prn"},
        {"-", "standard output"},
        {"socket://printer", "printer printer:9100"},
        {"socket://10.0.0.5:9101/", "printer 10.0.0.5:9101"},
        {"socket://[::1]:9102", "printer [::1]:9102"},
        {"socket://[fe80::1%25eth0]", "printer [fe80::1%eth0]:9100"},
        {"cups://plotter", "queue plotter"},
        {"cups://my%20queue", "queue my queue"},
        {"socket://printer:port", nullptr},
        {"socket://printer:0", nullptr},
        {"socket://", nullptr},
        {"socket://printer/queue", nullptr},
        {"cups://", nullptr},
        {"http://printer", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string error;
        auto d = make_destination(c.text, DestinationOptions(), error);
        if (!c.name) {
            EXPECT_EQ(d, nullptr) << c.text;
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        ASSERT_NE(d, nullptr) << c.text << ": " << error;
        EXPECT_EQ(d->name(), c.name);
    }
}

}  // namespace
