/*
 * Reads, replaces, sets aside and removes whole files in one folder, each addressed by a plain
 * file name. Write fills a temporary file beside the target, flushes it and renames it over the
 * target, so a reader finds either the old text or the new one, never a half. After a successful
 * write, temporaries left by dead processes are swept, once per name, with mSwept remembering
 * which names are done.
 */
#include "platform/files/DataFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/prefs/DataFolder.h"

namespace platform {
namespace {

// Reads errno, so it must run right after the failing call, before another call can overwrite it.
std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// write may accept fewer bytes than asked: if 4096 of 10000 go through, the loop continues with
// the remaining 5904. An interrupted call is retried, and on false errno still describes the
// failure.
bool WriteAll(int fd, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The rename itself lives in the folder's entry list; syncing the folder makes it survive a power cut too.
void SyncFolder(const std::filesystem::path& folder) {
    // Best effort: by now the rename has taken effect, so a failure here does not turn the save
    // into an error.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary files of `name` that writers killed mid-save left behind: a process id that no longer runs.
// A live process's file (another game sharing the folder) is its own; an id the system reused for another
// process keeps its file until a later write finds that process gone.
void RemoveLeftoverTemporaries(const std::filesystem::path& folder, std::string_view name) {
    // Must match the temporary name built in Write: "save.json" gives ".save.json.tmp-" followed
    // by the process id.
    const std::string prefix = "." + std::string(name) + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = file.substr(prefix.size());
        // Nine digits at most keep the number below a thousand million, so std::stol cannot throw
        // and the value fits pid_t. Anything but digits after the prefix was not written by Write.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 delivers nothing and only checks that the process exists. Only ESRCH proves it
        // gone; a refusal for lack of permission means it is still running under another user.
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

}  // namespace

DataFiles::DataFiles() : mFolder(DefaultDataFolder()) {}
DataFiles::DataFiles(std::filesystem::path folder) : mFolder(std::move(folder)) {}

// A valid name is a single path component. A slash or ".." could lead out of the folder, and a
// zero byte would end the name early in the system calls.
bool DataFiles::IsValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool DataFiles::Exists(std::string_view name) const {
    if (!IsValidName(name)) return false;
    std::error_code ec;
    // False for a folder, and also when the check itself fails.
    return std::filesystem::is_regular_file(PathOf(name), ec);
}

FileRead ReadFile(const std::filesystem::path& path) {
    FileRead result;
    auto fail = [&](const char* what) {
        // Missing is kept apart from Failed so that callers can tell a file that was never there
        // from one that could not be read.
        result.status = errno == ENOENT ? FileRead::Status::Missing : FileRead::Status::Failed;
        result.reason = std::strerror(errno);
        result.message = ErrnoText(what, path);
        result.text.clear();
        return result;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open");
    char buffer[16 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read");
            // The file was opened, so it is not missing, whatever errno says. The helper has also
            // thrown away the text read so far, so no partial content gets out, and it ran before
            // close could change errno.
            result.status = FileRead::Status::Failed;
            ::close(fd);
            return result;
        }
        // Zero bytes means the end of the file; an empty file is therefore Ok with empty text.
        if (n == 0) break;
        result.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.status = FileRead::Status::Ok;
    return result;
}

FileRead DataFiles::Read(std::string_view name) const {
    if (!IsValidName(name)) {
        FileRead result;
        result.status = FileRead::Status::Failed;
        result.message = "not a file name: \"" + std::string(name) + "\"";
        result.reason = "not a file name";
        return result;
    }
    return ReadFile(PathOf(name));
}

bool DataFiles::Write(std::string_view name, std::string_view text, std::string* error) const {
    if (!IsValidName(name)) {
        SetError(error, "not a file name: \"" + std::string(name) + "\"");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(mFolder, ec);
    if (ec) {
        SetError(error, "cannot create " + mFolder.string() + ": " + ec.message());
        return false;
    }
    // The process id keeps two processes sharing a folder from writing into one temporary file.
    std::filesystem::path target = PathOf(name);
    std::filesystem::path temp = mFolder / ("." + std::string(name) + ".tmp-" + std::to_string(::getpid()));
    // O_TRUNC lets a leftover with this same process id be reused from the start.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, ErrnoText("cannot create", temp));
        return false;
    }
    bool ok = WriteAll(fd, text);
    if (!ok) SetError(error, ErrnoText("cannot write", temp));
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an empty or partial file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        SetError(error, ErrnoText("cannot flush", temp));
    }
    // The descriptor is closed even after a failure, but a close error is reported only if nothing
    // failed earlier, so the first cause is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        SetError(error, ErrnoText("cannot close", temp));
    }
    // Both names are in one folder, so the rename replaces the target in a single step. Until then
    // the old file is untouched, and a failure only costs the temporary.
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        SetError(error, ErrnoText("cannot replace", target));
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(mFolder);
    // insert reports true only the first time a name is seen, so this object scans the folder once
    // per name and not on every save.
    if (mSwept.insert(std::string(name)).second) RemoveLeftoverTemporaries(mFolder, name);
    return true;
}

std::optional<std::filesystem::path> DataFiles::MoveAside(std::string_view name, std::string* error) const {
    // Exists also refuses invalid names, so they end here as well.
    if (!Exists(name)) {
        SetError(error, "no such file: " + PathOf(name).string());
        return std::nullopt;
    }
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // At 5000 ms "save.json" becomes "save.json.broken-5000", and if that is taken,
    // "save.json.broken-5000-1". The free name has to be found first because rename silently
    // replaces an existing file.
    std::filesystem::path aside = PathOf(std::string(name) + ".broken-" + std::to_string(ms));
    // Two moves within one millisecond get a counter rather than overwriting the first.
    for (int i = 1; std::filesystem::exists(aside); ++i)
        aside = PathOf(std::string(name) + ".broken-" + std::to_string(ms) + "-" + std::to_string(i));
    std::filesystem::path source = PathOf(name);
    if (::rename(source.c_str(), aside.c_str()) != 0) {
        SetError(error, ErrnoText("cannot move aside", source));
        return std::nullopt;
    }
    return aside;
}

bool DataFiles::Remove(std::string_view name) const {
    if (!IsValidName(name)) return false;
    std::error_code ec;
    // False covers both a file that was not there and a removal that failed.
    return std::filesystem::remove(PathOf(name), ec);
}

}  // namespace platform
