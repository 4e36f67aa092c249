#pragma once
// Plain files in the player's data folder, by bare name ("TAMARIND_REMOTE_CONFIG_DATA").
//
// Every write goes to a temporary file beside the target, is flushed to the disk and then renamed over the
// target, so a crash or a kill at any moment leaves either the old or the new content, never a torn file. The
// first good write of a name also removes that name's temporary files left by killed writers. A
// file the caller could not parse is moved aside (kept for inspection) rather than deleted.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace platform {

struct FileRead {
    enum class Status { Ok, Missing, Failed };
    Status status = Status::Missing;
    std::string text;     // the whole file when Ok
    std::string message;  // why, when Missing or Failed: "cannot open PATH: No such file or directory"
    std::string reason;   // the system's words alone: "No such file or directory"
    bool Ok() const { return status == Status::Ok; }
};

// The whole of any file, by path: the one way files are read (content, settings, scripts, data files).
FileRead ReadFile(const std::filesystem::path& path);

class DataFiles {
  public:
    // The default folder is "$XDG_DATA_HOME/knotless" (see DefaultDataFolder); the front end may give
    // another. Nothing is created until the first write.
    DataFiles();
    explicit DataFiles(std::filesystem::path folder);

    const std::filesystem::path& Folder() const { return mFolder; }
    void SetFolder(std::filesystem::path folder) {
        mFolder = std::move(folder);
        mSwept.clear();
    }
    std::filesystem::path PathOf(std::string_view name) const { return mFolder / std::string(name); }

    bool Exists(std::string_view name) const;
    FileRead Read(std::string_view name) const;
    // Replaces the file's content as one step. Returns false and says why in `error` when it could not.
    bool Write(std::string_view name, std::string_view text, std::string* error = nullptr) const;
    // Renames the file to "NAME.broken-<milliseconds since 1970>" and returns the new path, or nothing (with
    // a reason) when there is no such file or the rename failed.
    std::optional<std::filesystem::path> MoveAside(std::string_view name, std::string* error = nullptr) const;
    bool Remove(std::string_view name) const;

    // A name is a single path component: no separators, not "." or "..", not empty.
    static bool IsValidName(std::string_view name);

  private:
    std::filesystem::path mFolder;
    mutable std::set<std::string> mSwept;  // names whose leftover temporary files were looked for
};

}  // namespace platform
