#pragma once
// The player's persistent key-value store: int, float and string values in one SQLite file.
//
// Every write is its own transaction, committed with a full sync in WAL mode, so a value is on disk when the
// call returns; a process killed right afterwards keeps it. Each row carries a type tag, and a value read as
// another type than it was written with reads as the caller's default.
//
// The store never throws and never stops the game: a file that SQLite cannot use is logged, moved aside
// ("prefs.sqlite.corrupt-1", "-2" ...) and replaced with a fresh one; if even that fails the store keeps its
// values in memory for the rest of the run. Before Open the store is an empty in-memory one.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

enum class PreferenceOpenStatus {
    Opened,     // the file was opened (or created) and is in use
    Recovered,  // the file was unusable; it was moved aside and a fresh file is in use
    InMemory,   // no file could be used; values last only until the store is closed
};

class PreferenceStore {
  public:
    // The store's file name inside the data folder.
    static constexpr const char* FileName = "prefs.sqlite";

    PreferenceStore();
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Opens (or creates) the store at this file path, closing whatever was open before.
    PreferenceOpenStatus Open(const std::filesystem::path& file);
    // Creates the folder when missing and opens FileName inside it.
    PreferenceOpenStatus OpenInFolder(const std::filesystem::path& folder);
    // Closes the file; the store is then an empty in-memory one again.
    void Close();

    // The file in use; empty while the store works in memory.
    const std::filesystem::path& FilePath() const { return mPath; }
    bool IsPersistent() const { return !mPath.empty(); }

    // Reads return the default when the key is absent, holds another type, or cannot be read.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    // Writes replace any value of any type under the key. They return false (and log) when nothing was
    // stored; a NaN float is refused.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

    // Writes between Begin and Commit reach the file together or not at all (a crash in between keeps none of
    // them). Transactions do not nest: a Begin inside one fails. Prefer PreferenceTransaction.
    bool BeginTransaction();
    bool CommitTransaction();
    void RollbackTransaction();
    bool InTransaction() const { return mInTransaction; }

  private:
    enum class Statement { Get, Set, Has, Delete, DeleteAll, Count };
    // Outcome of one attempt to open a file. Unusable means the file is there but SQLite cannot use it, so it
    // is worth moving aside; Failed covers everything else (missing folder, file locked, out of memory).
    enum class Attempt { Ok, Unusable, Failed };

    Attempt TryOpen(const std::filesystem::path& file, std::string& error);
    bool Prepare(std::string& error);
    void OpenInMemory();
    void CloseDatabase();
    // Resets the statement and binds the key as its first parameter; null when the store has no database.
    sqlite3_stmt* Bind(Statement which, std::string_view key) const;
    // Finds the key and hands its row to read when it holds the wanted type tag and SQLite value type.
    void Lookup(std::string_view key, int type, int columnType,
                const std::function<void(sqlite3_stmt*)>& read) const;
    // Steps a write or delete statement to its end; logs and returns false when it fails.
    bool Finish(sqlite3_stmt* statement, const char* what, std::string_view key);
    void LogFailure(const char* what, std::string_view key) const;
    void LogFailure(const std::string& action) const;

    bool Exec(const char* sql, const char* what);

    sqlite3* mDb = nullptr;
    bool mInTransaction = false;
    sqlite3_stmt* mStatements[static_cast<int>(Statement::Count)] = {};
    std::filesystem::path mPath;
};

// Begins a transaction; Commit ends it, leaving scope without Commit rolls it back.
//   { PreferenceTransaction t(store); store.SetFloat("COIN", c); store.SetInt("CLAIM_COIN", 1); t.Commit(); }
class PreferenceTransaction {
  public:
    explicit PreferenceTransaction(PreferenceStore& store) : mStore(store), mOpen(store.BeginTransaction()) {}
    ~PreferenceTransaction() {
        if (mOpen) mStore.RollbackTransaction();
    }
    PreferenceTransaction(const PreferenceTransaction&) = delete;
    PreferenceTransaction& operator=(const PreferenceTransaction&) = delete;
    // False when the writes did not land (nothing of them is kept).
    bool Commit() {
        if (!mOpen) return false;
        mOpen = false;
        return mStore.CommitTransaction();
    }

  private:
    PreferenceStore& mStore;
    bool mOpen;
};

}  // namespace platform
