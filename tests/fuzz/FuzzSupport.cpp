/*
 * Gives the fuzz targets a scratch folder of their own and one way to report results. The folder
 * is named after the process id, so parallel runs keep apart; it is made at the first use and
 * removed at a normal exit. Broken ends the process and so marks a finding, while Refused accepts
 * an input that was turned down and prints it only on request.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/log/Log.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        const std::string prefix = "knotless-fuzz-";
        std::error_code ec;
        // Folders of runs that ended without their exit (a crash, a fork child stopped at the end of a run).
        for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            // A name ending in 812 gives 812; one without a number gives 0 and is left alone.
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            // Signal 0 sends nothing and only asks whether the process exists. Other errors, such
            // as a missing permission, mean that it may still be running, so only ESRCH allows the
            // removal.
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(e.path(), ec);
        }
        path = fs::temp_directory_path() / (prefix + std::to_string(::getpid()));
        // An ended run may have had the same process id and left files here.
        fs::remove_all(path, ec);
        fs::create_directories(path);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

ScratchFolder& Folder() {
    // Built at the first call; abort skips its destructor, so a finding leaves the folder behind.
    static ScratchFolder folder;
    return folder;
}

}  // namespace

void Quiet() {
    // KNOTLESS_FUZZ_LOG keeps the game's log on the console, to see what a finding did.
    if (!std::getenv("KNOTLESS_FUZZ_LOG")) platform::Log::SetConsole(false);
    Folder();
}

const fs::path& Scratch() {
    return Folder().path;
}

// Empties the folder but keeps it, so one input's files do not reach the next.
void ResetScratch() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(Scratch(), ec)) fs::remove_all(e.path(), ec);
}

std::string WriteScratch(const std::string& name, std::string_view text) {
    const fs::path path = Scratch() / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the check, because a write error may show only when the buffer is flushed.
    out.close();
    if (!out) Broken("cannot write the scratch file", path.string());
    return path.string();
}

void CopyAsset(const std::string& asset, const std::string& name) {
    const fs::path to = Scratch() / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(fs::path(Assets()) / asset, to, fs::copy_options::overwrite_existing);
}

std::string Assets() {
    return KNOTLESS_ASSETS_DIR;
}

void Broken(std::string_view what, std::string_view detail) {
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void Refused(std::string_view message) {
    static const bool show = std::getenv("KNOTLESS_FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "refused: %.*s\n", static_cast<int>(message.size()), message.data());
}

void ExpectOneLineNaming(std::string_view file, const std::string& error) {
    Refused(error);
    if (error.empty()) Broken("a refused file has no message", file);
    if (error.find('\n') != std::string::npos) Broken("a refusal takes more than one line", error);
    // The message must start with the file's name; a shorter message fails as well.
    if (error.compare(0, file.size(), file) != 0) Broken("a refusal does not name the file", error);
}

}  // namespace fuzz
