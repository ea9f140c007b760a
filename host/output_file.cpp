#include "output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>

#include "cancellable_wait.h"

namespace {

// "PATH: cannot be written (WHY)".
std::string unwritable(const std::string& name, const std::string& why) {
    return name + ": cannot be written (" + why + ")";
}
std::string unwritable(const std::string& name, int error) { return unwritable(name, std::strerror(error)); }

// The folder a path lies in ("." for a bare name).
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a file of this kind cannot be an output; empty when it can.
const char* refused_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO, which would wait for a reader; write to - and a pipe";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISBLK(mode)) return "it is a block device";
    return "";
}

// The last part of a path (empty for one that ends in a slash).
std::string name_of(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where a path leads once its links are followed: the folder and name of the
// file to write, and that file's status when it exists.
struct Target {
    std::string folder, name;
    bool exists = false;
    struct stat st{};
    std::string path() const { return (folder == "/" ? "" : folder) + "/" + name; }
};

// Follows the links of `path` one by one as the kernel follows them for the
// user, to the file they name, whether it exists or not (a shell's
// redirection makes the file a dangling link names). A link in a shared
// sticky folder (world-writable, as /tmp) is followed only when it is the
// user's or the folder owner's, as the kernel's fs.protected_symlinks has it:
// another user may have planted it there to have zplot write a file of the
// user's. False with `error` set.
bool find_target(const std::string& path, Target& target, std::string& error) {
    constexpr int kMaxLinks = 40;  // as the kernel
    std::string at = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat ls{};
        const bool found = lstat(at.c_str(), &ls) == 0;
        if (!found && errno != ENOENT) {
            error = unwritable(path, errno);
            return false;
        }
        target.folder = folder_of(at);
        target.name = name_of(at);
        if (!found) {
            target.exists = false;
            return true;
        }
        if (!S_ISLNK(ls.st_mode)) {
            target.exists = true;
            target.st = ls;
            return true;
        }
        struct stat fs{};
        if (stat(target.folder.c_str(), &fs) == 0 && (fs.st_mode & S_ISVTX) && (fs.st_mode & S_IWOTH) &&
            ls.st_uid != geteuid() && ls.st_uid != fs.st_uid) {
            error = unwritable(path, std::string(at == path ? "it is" : "it leads through") +
                                         " a link that another user made in the shared folder " + target.folder +
                                         ", which is not followed");
            return false;
        }
        char to[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), to, sizeof to);
        if (length < 0 || size_t(length) == sizeof to) {
            error = unwritable(path, length < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string next(to, size_t(length));
        // A descriptor's link in /proc names no path for a pipe or a socket
        // ("pipe:[N]"): what it leads to is judged as the kernel opens it.
        struct statfs on{};
        if (next[0] != '/' && statfs(target.folder.c_str(), &on) == 0 && on.f_type == PROC_SUPER_MAGIC) {
            if (stat(at.c_str(), &target.st) != 0) {
                error = unwritable(path, errno);
                return false;
            }
            target.exists = true;
            return true;
        }
        at = next[0] == '/' ? next : (target.folder == "/" ? "" : target.folder) + "/" + next;
    }
    error = unwritable(path, ELOOP);
    return false;
}

// What OutputFile::open and check_output_path both find out about `path`:
// where it leads, and whether that can be written. False with `error` set.
bool inspect(const std::string& path, Target& target, std::string& error) {
    if (path.empty()) {
        error = "no output file named";
        return false;
    }
    if (!find_target(path, target, error)) return false;
    if (target.exists) {
        if (const char* kind = refused_kind(target.st.st_mode); *kind) {
            error = unwritable(path, kind);
            return false;
        }
        // A file the user may not write is not replaced, as a shell's
        // redirection would not write it.
        if (access(target.path().c_str(), W_OK) != 0) {
            error = unwritable(path, errno);
            return false;
        }
        if (S_ISCHR(target.st.st_mode)) return true;
    }
    // A regular file or a new one: made in its folder, then put in place.
    const std::string& folder = target.folder;
    struct stat fs{};
    if (stat(folder.c_str(), &fs) != 0) {
        error = unwritable(path, "the folder " + folder + " does not exist");
        return false;
    }
    if (!S_ISDIR(fs.st_mode)) {
        error = unwritable(path, folder + " is not a folder");
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = unwritable(path, "the folder " + folder + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Whether a folder keeps its file `file` from being replaced by this
// process: a sticky folder, when neither the file nor the folder is the
// user's (root may replace any).
bool replacing_refused(int folder, const struct stat& file) {
    struct stat fs{};
    const uid_t user = geteuid();
    return fstat(folder, &fs) == 0 && (fs.st_mode & S_ISVTX) && user != 0 && file.st_uid != user &&
           fs.st_uid != user;
}

// Makes something under a fresh name of a fixed length, so that it fits
// wherever the target's name does (".zplot-XXXXXXXXXXXX.part",
// unpredictable): `make` answers 0, or the errno of its failure; a name in
// use is tried again with another. Answers 0 with `name` set, or the errno
// of the last failure.
template <class Make>
int under_fresh_name(std::string& name, Make make) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, ".zplot-%04x%08x.part", unsigned(random()) & 0xffffu,
                      unsigned(random()));
        const int error = make(candidate);
        if (error != EEXIST) {
            if (error == 0) name = candidate;
            return error;
        }
    }
    return EEXIST;
}

// A new file made unnamed in `folder` (O_TMPFILE) that can be given a name
// when it is whole: linkat with AT_EMPTY_PATH names it where the kernel lets
// this process do so (it may ask for a capability), the link through /proc
// everywhere else, so /proc must show the descriptor. -1 with errno set when
// it cannot be made; with errno 0 where the file system refuses unnamed
// files or /proc is not there, and a named file is to be made instead.
int open_unnamed(int folder) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Refused by the file system (or by a kernel without O_TMPFILE).
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) errno = 0;
        return -1;
    }
    if (access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

// Gives the unnamed file `fd` the name `name` in `folder`; 0 or the errno.
int link_unnamed(int fd, int folder, const char* name) {
    if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Syncs a file; descriptors that cannot be synced (pipes, terminals, some
// devices) count as synced. A sync that is `cancellable` (of a new file,
// which nobody sees yet) waits through the cancellable wait, as a slow disk
// may hold it long: a cancel leaves it behind, with a descriptor of its own,
// and fails it with ECANCELED.
bool sync_file(int fd, bool cancellable = true) {
    int error = 0;
    const int own = cancellable ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
        error = fsync(fd) == 0 ? 0 : errno;
    } else {
        auto synced = std::make_shared<std::atomic<int>>(0);
        if (run_or_leave([own, synced] {
                *synced = fsync(own) == 0 ? 0 : errno;
                ::close(own);
            }) != Wait::Ready) {
            errno = ECANCELED;
            return false;
        }
        error = *synced;
    }
    errno = error;
    return error == 0 || error == EINVAL || error == EROFS || error == ENOTSUP || error == ENOTTY;
}

}  // namespace

bool check_output_path(const std::string& path, std::string& error) {
    if (path == "-") return true;
    Target target;
    return inspect(path, target, error);
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    m_name = path == "-" ? "standard output" : path;
    if (path == "-") {
        m_file = stdout;
        m_in_place = true;
        return true;
    }
    Target target;
    if (!inspect(path, target, error)) return false;
    if (target.exists && S_ISCHR(target.st.st_mode)) {
        // A device is written where it is, never created, truncated or removed.
        struct stat st{};
        const int fd = ::open(target.path().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
            error = unwritable(path, fd < 0 ? errno : EINVAL);
            if (fd >= 0) ::close(fd);
            return false;
        }
        m_file = fdopen(fd, "wb");
        if (!m_file) {
            error = unwritable(path, errno);
            ::close(fd);
            return false;
        }
        m_in_place = true;
        return true;
    }
    // A new file in the target's folder, made here and by nobody else.
    // Unnamed where the file system allows it, so that nothing of it is seen
    // before it is whole, nor left behind when zplot is killed; else under a
    // fresh name beside it.
    m_in_place = false;
    m_base = target.name;
    m_folder = ::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        error = unwritable(path, errno);
        return false;
    }
    // Readable too, so that it can be read back once it is in place.
    int fd = open_unnamed(m_folder);
    if (fd < 0 && errno == 0) {
        const int made = under_fresh_name(m_temporary, [&](const char* name) {
            fd = ::openat(m_folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            return fd < 0 ? errno : 0;
        });
        if (made == EEXIST) {
            error = unwritable(path, "no new file could be made beside it");
            discard();
            return false;
        }
        errno = made;
    }
    if (fd < 0) {
        error = unwritable(path, errno);
        discard();
        return false;
    }
    m_new = fd;
    if (target.exists) {
        // The replaced file's owner, group and mode, as cp would leave them:
        // the owner first, as a change of owner clears the set-user and
        // set-group bits that the mode then gives back. Where the new file
        // cannot have them, or the replaced file has other names, or its
        // folder does not let it be replaced, the new file is copied into it.
        const struct stat& old = target.st;
        const bool owned = fchown(fd, old.st_uid, old.st_gid) == 0;
        fchmod(fd, old.st_mode & 07777);
        m_copy_in = !owned || old.st_nlink > 1 || replacing_refused(m_folder, old);
    }
    const int stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    m_file = stream_fd < 0 ? nullptr : fdopen(stream_fd, "wb");
    if (!m_file) {
        error = unwritable(path, errno);
        if (stream_fd >= 0) ::close(stream_fd);
        discard();
        return false;
    }
    // A job comes in pieces of 64 KiB: gathered into writes of a megabyte,
    // it takes far fewer calls into the system.
    m_buffer.reset(new (std::nothrow) char[kBuffer]);
    if (m_buffer) std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBuffer);
    return true;
}

bool OutputFile::write(const void* data, size_t length, std::string& error) {
    if (!m_file) {
        error = unwritable(m_name, "not open");
        return false;
    }
    errno = 0;
    if (length == 0 || std::fwrite(data, 1, length, m_file) == length) {
        if (!m_in_place) write_behind();
        return true;
    }
    error = unwritable(m_name, errno ? errno : EIO);
    return false;
}

// A large file is given to the disk to write piece by piece while it is
// written, so that the sync before it is put in place waits for the last
// piece, not for the whole file. A failure shows at that sync.
void OutputFile::write_behind() {
    constexpr int64_t kPiece = int64_t(16) << 20;
    const int64_t at = ftello(m_file);
    if (at - m_handed_on < kPiece || std::fflush(m_file) != 0) return;
    sync_file_range(fileno(m_file), m_handed_on, at - m_handed_on, SYNC_FILE_RANGE_WRITE);
    m_handed_on = at;
}

bool OutputFile::flush(std::string& error, bool sync) {
    if (!m_file) {
        error = unwritable(m_name, "not open");
        return false;
    }
    errno = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
        error = unwritable(m_name, errno ? errno : EIO);
        return false;
    }
    // A file synced once, with nothing written since, is not synced again:
    // on a busy disk a second sync waits for other files' writes.
    const int64_t length = ftello(m_file);
    if (sync && (length < 0 || length != m_synced_at)) {
        // Standard output or a device has taken every byte already: its sync
        // is not given up at a cancel.
        if (!sync_file(fileno(m_file), !m_in_place)) {
            error = unwritable(m_name, errno);
            return false;
        }
        m_synced_at = length;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (!flush(error)) {
        discard();
        return false;
    }
    if (m_file == stdout) {
        m_file = nullptr;
        return true;
    }
    const bool closed = std::fclose(m_file) == 0;
    const int close_error = errno;
    m_file = nullptr;
    if (!closed) {
        error = unwritable(m_name, close_error);
        discard();
        return false;
    }
    if (m_in_place) return true;
    if (const std::string failed = m_copy_in ? copy_into_target() : put_in_place(); !failed.empty()) {
        error = unwritable(m_name, failed);
        if (m_in_place) error += "; it was being written over in place and holds part of the new file";
        discard();
        return false;
    }
    m_committed = true;
    // The new name reaches the disk with its folder.
    fsync(m_folder);
    return true;
}

// An unnamed file takes the target's name when there is no file of that
// name; else (a name cannot be linked over another) it takes a fresh name
// and is renamed over the target, as a named file is.
std::string OutputFile::put_in_place() {
    if (m_temporary.empty()) {
        const int linked = link_unnamed(m_new, m_folder, m_base.c_str());
        if (linked == 0) return {};
        if (linked != EEXIST) return std::strerror(linked);
        if (const int failed = under_fresh_name(
                m_temporary, [&](const char* name) { return link_unnamed(m_new, m_folder, name); }))
            return std::strerror(failed);
    }
    if (renameat(m_folder, m_temporary.c_str(), m_folder, m_base.c_str()) != 0) {
        const int failed = errno;
        if (failed != EPERM) return std::strerror(failed);
        // The folder keeps the target from being replaced (a sticky folder,
        // another user's file): the new file is written into it.
        ::unlinkat(m_folder, m_temporary.c_str(), 0);
        m_temporary.clear();
        return copy_into_target();
    }
    m_temporary.clear();
    return {};
}

// The target is opened as it is named in its folder now, never through a
// link, without O_CREAT (a sticky folder's protection of other users' files
// refuses that) and without truncating it: it is first given room for the
// new length, so that a full disk shows before its bytes are touched, then
// written over, cut to the new length and synced.
std::string OutputFile::copy_into_target() {
    const int target = ::openat(m_folder, m_base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (target < 0) return std::strerror(errno);
    const auto failed = [&](const std::string& why) {
        ::close(target);
        return why;
    };
    struct stat old{}, made{};
    if (fstat(target, &old) != 0 || fstat(m_new, &made) != 0) return failed(std::strerror(errno));
    if (!S_ISREG(old.st_mode)) return failed("it is no longer a regular file");
    if (made.st_size > old.st_size &&
        fallocate(target, FALLOC_FL_KEEP_SIZE, old.st_size, made.st_size - old.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        // The room taken past its end is given back; its bytes are as they were.
        (void)!ftruncate(target, old.st_size);
        return failed(std::strerror(error));
    }
    char small[65536];
    char* const buffer = m_buffer ? m_buffer.get() : small;
    const size_t capacity = m_buffer ? kBuffer : sizeof small;
    for (off_t at = 0; at < made.st_size;) {
        const ssize_t got = pread(m_new, buffer, size_t(std::min<off_t>(off_t(capacity), made.st_size - at)), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return failed(got < 0 ? std::strerror(errno) : "the new file was cut short");
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(target, buffer + done, size_t(got - done), at + done);
            if (put < 0 && errno == EINTR) continue;
            if (put > 0) m_in_place = true;
            if (put <= 0) return failed(std::strerror(put < 0 ? errno : EIO));
            done += put;
        }
        at += got;
    }
    m_in_place = true;
    if (ftruncate(target, made.st_size) != 0 || !sync_file(target, false)) return failed(std::strerror(errno));
    if (::close(target) != 0) return std::strerror(errno);
    m_in_place = false;
    // The new file's name beside the target, where it had one, goes.
    if (!m_temporary.empty()) ::unlinkat(m_folder, m_temporary.c_str(), 0);
    m_temporary.clear();
    return {};
}

void OutputFile::discard() {
    m_synced_at = -1;
    m_handed_on = 0;
    if (m_file && m_file != stdout) std::fclose(m_file);
    if (m_file == stdout) std::fflush(stdout);
    m_file = nullptr;
    m_buffer.reset();
    if (m_new >= 0) ::close(m_new);
    m_new = -1;
    m_committed = false;
    m_copy_in = false;
    if (!m_temporary.empty()) ::unlinkat(m_folder, m_temporary.c_str(), 0);
    m_temporary.clear();
    if (m_folder >= 0) ::close(m_folder);
    m_folder = -1;
}

bool OutputFile::read_back(MappedFile& file, std::string& error) const {
    if (!m_committed) {
        error = m_name + ": cannot be read back (" + (m_in_place ? "it is not a file" : "it was not put in place") + ")";
        return false;
    }
    return file.map(m_new, error);
}

bool MappedFile::map(int fd, std::string& error) {
    unmap();
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        error = std::string("the file cannot be read back (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "the file cannot be read back (it is not a regular file)";
        return false;
    }
    if (st.st_size == 0) return true;
    void* data = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        error = std::string("the file cannot be read back (") + std::strerror(errno) + ")";
        return false;
    }
    madvise(data, size_t(st.st_size), MADV_SEQUENTIAL);
    m_data = data;
    m_size = size_t(st.st_size);
    return true;
}

void MappedFile::unmap() {
    if (m_data) munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return a == b;
    struct stat sa{}, sb{};
    const bool has_a = stat(a.c_str(), &sa) == 0, has_b = stat(b.c_str(), &sb) == 0;
    if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (has_a != has_b) return false;
    // Neither exists: the files they would make, links followed.
    const auto made_at = [](const std::string& path, std::error_code& ec) {
        Target target;
        std::string ignored;
        const std::string at = find_target(path, target, ignored) ? target.path() : path;
        return std::filesystem::weakly_canonical(std::filesystem::absolute(at, ec), ec);
    };
    std::error_code ea, eb;
    const auto pa = made_at(a, ea), pb = made_at(b, eb);
    return !ea && !eb && pa == pb;
}

std::FILE* open_input_file(const std::string& path, std::string& error, uint64_t* size) {
    // Opened without waiting, so a FIFO is seen for what it is, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    if (size) *size = uint64_t(st.st_size);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = fdopen(fd, "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
    }
    return f;
}
