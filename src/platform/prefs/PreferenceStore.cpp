#include "platform/prefs/PreferenceStore.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/log/Log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The type tag stored next to every value. The numbers are on disk: never renumber them.
enum class ValueType { Int = 1, Float = 2, String = 3 };

constexpr const char* SchemaSql =
    "CREATE TABLE IF NOT EXISTS preferences ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID";

// Indexed by PreferenceStore::Statement.
constexpr const char* StatementSql[] = {
    "SELECT type, value FROM preferences WHERE key = ?1",
    ("INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3) "
     "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value"),
    "SELECT 1 FROM preferences WHERE key = ?1",
    "DELETE FROM preferences WHERE key = ?1",
    "DELETE FROM preferences",
};

// Companion files SQLite keeps next to the database. They belong to the file they were written for (the
// write-ahead log may hold its latest writes), so they move aside with it and the fresh file starts alone.
constexpr const char* CompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// How many "corrupt-<n>" names are tried before giving up on moving a file aside.
constexpr int MaxAsideNames = 1000;

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The integrity check reports one problem per line; the log wants a single short line.
std::string OneLine(std::string text) {
    constexpr std::size_t MaxLength = 160;
    for (char& c : text)
        if (c == '\n') c = ' ';
    if (text.size() > MaxLength) text = text.substr(0, MaxLength) + "...";
    return text;
}

// Binds text without ever passing a null pointer, which SQLite would store as NULL instead of "".
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(), text.size(),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Leaves a statement ready for its next use, whichever way the caller returns.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// Runs a statement that returns at most one text row (a pragma), giving that row's first column.
int ExecForText(sqlite3* db, const char* sql, std::string& text) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        text = value ? reinterpret_cast<const char*>(value) : "";
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return rc;
}

// Errors that say nothing about the file itself: moving the file aside would not help and would lose data.
bool IsTransient(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM ||
           primary == SQLITE_INTERRUPT;
}

// Renames the file (and its companions) to the first free "<file>.corrupt-<n>". Returns the new name, or an
// empty path with the reason in error.
fs::path MoveAside(const fs::path& file, std::string& error) {
    std::error_code ec;
    for (int n = 1; n <= MaxAsideNames; ++n) {
        fs::path aside = file;
        aside += ".corrupt-" + std::to_string(n);
        if (fs::exists(fs::symlink_status(aside, ec))) continue;
        fs::rename(file, aside, ec);
        if (ec) {
            error = ec.message();
            return {};
        }
        for (const char* suffix : CompanionSuffixes) {
            fs::path companion = file;
            companion += suffix;
            if (!fs::exists(fs::symlink_status(companion, ec))) continue;
            fs::path companionAside = aside;
            companionAside += suffix;
            fs::rename(companion, companionAside, ec);
            if (ec) fs::remove(companion, ec);
        }
        return aside;
    }
    error = "every name up to .corrupt-" + std::to_string(MaxAsideNames) + " is taken";
    return {};
}

}  // namespace

PreferenceStore::PreferenceStore() {
    OpenInMemory();
}

PreferenceStore::~PreferenceStore() {
    CloseDatabase();
}

PreferenceOpenStatus PreferenceStore::OpenInFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) Log::Error("Preferences: cannot create the data folder " + Quoted(folder) + ": " + ec.message());
    return Open(folder / FileName);
}

PreferenceOpenStatus PreferenceStore::Open(const fs::path& file) {
    CloseDatabase();
    std::string error;
    Attempt attempt = TryOpen(file, error);
    if (attempt == Attempt::Ok) {
        Log::Info("Preferences: using " + Quoted(file));
        return PreferenceOpenStatus::Opened;
    }
    if (attempt == Attempt::Unusable) {
        std::string moveError;
        fs::path aside = MoveAside(file, moveError);
        if (aside.empty()) {
            Log::Error("Preferences file " + Quoted(file) + " is corrupt or unreadable (" + error +
                       ") and could not be moved aside: " + moveError);
        } else {
            Log::Error("Preferences file " + Quoted(file) + " is corrupt or unreadable (" + error +
                       "); moved it to " + Quoted(aside) + " and started a fresh store");
            attempt = TryOpen(file, error);
            if (attempt == Attempt::Ok) return PreferenceOpenStatus::Recovered;
        }
    }
    Log::Error("Preferences: cannot open " + Quoted(file) + " (" + error +
               "); keeping preferences in memory for this run");
    OpenInMemory();
    return PreferenceOpenStatus::InMemory;
}

void PreferenceStore::Close() {
    CloseDatabase();
    OpenInMemory();
}

PreferenceStore::Attempt PreferenceStore::TryOpen(const fs::path& file, std::string& error) {
    std::error_code ec;
    const bool existed = fs::is_regular_file(file, ec);

    int rc = sqlite3_open_v2(file.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(mDb, 1000);
        std::string check;
        // SQLite opens lazily; the integrity check is the first read of the file and catches a file that is
        // not a database at all as well as damaged pages. The store is small, so it costs next to nothing.
        rc = ExecForText(mDb, "PRAGMA quick_check", check);
        if (rc == SQLITE_OK && check != "ok") {
            error = "integrity check: " + OneLine(check);
            CloseDatabase();
            return existed ? Attempt::Unusable : Attempt::Failed;
        }
    }
    // The table and statements come before the journal mode: a file whose table has another shape is
    // rejected here and moved aside exactly as it was found.
    if (rc == SQLITE_OK) rc = sqlite3_exec(mDb, SchemaSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !Prepare(error)) rc = sqlite3_extended_errcode(mDb);
    std::string mode;
    // WAL keeps a crash from tearing the file; a full sync on every commit makes each write durable.
    if (rc == SQLITE_OK) rc = ExecForText(mDb, "PRAGMA journal_mode=WAL", mode);
    if (rc == SQLITE_OK) rc = sqlite3_exec(mDb, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error.empty()) error = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
        CloseDatabase();
        return existed && !IsTransient(rc) ? Attempt::Unusable : Attempt::Failed;
    }
    mPath = file;
    return Attempt::Ok;
}

bool PreferenceStore::Prepare(std::string& error) {
    for (int i = 0; i < static_cast<int>(Statement::Count); ++i) {
        if (sqlite3_prepare_v3(mDb, StatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &mStatements[i],
                               nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(mDb);
            return false;
        }
    }
    return true;
}

void PreferenceStore::OpenInMemory() {
    CloseDatabase();
    std::string error;
    int rc = sqlite3_open_v2(":memory:", &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(mDb, SchemaSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && Prepare(error)) return;
    if (error.empty()) error = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
    Log::Error("Preferences: cannot start an in-memory store (" + error + "); values will not be kept");
    CloseDatabase();
}

void PreferenceStore::CloseDatabase() {
    for (sqlite3_stmt*& statement : mStatements) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    // An open transaction is dropped: closing a connection rolls it back.
    mInTransaction = false;
    // Closing the last connection checkpoints the write-ahead log into the file and removes it.
    sqlite3_close(mDb);
    mDb = nullptr;
    mPath.clear();
}

sqlite3_stmt* PreferenceStore::Bind(Statement which, std::string_view key) const {
    sqlite3_stmt* statement = mStatements[static_cast<int>(which)];
    if (!statement) return nullptr;
    sqlite3_reset(statement);
    if (which != Statement::DeleteAll && BindText(statement, 1, key) != SQLITE_OK) {
        LogFailure("bind", key);
        return nullptr;
    }
    return statement;
}

bool PreferenceStore::Finish(sqlite3_stmt* statement, const char* what, std::string_view key) {
    ResetOnExit reset{statement};
    if (sqlite3_step(statement) == SQLITE_DONE) return true;
    LogFailure(what, key);
    return false;
}

void PreferenceStore::LogFailure(const char* what, std::string_view key) const {
    LogFailure(what + (" " + Quoted(key)));
}

void PreferenceStore::LogFailure(const std::string& action) const {
    std::string where = mPath.empty() ? std::string("the in-memory store") : Quoted(mPath);
    Log::Error("Preferences: cannot " + action + " in " + where + ": " +
               (mDb ? sqlite3_errmsg(mDb) : "no database"));
}

void PreferenceStore::Lookup(std::string_view key, int type, int columnType,
                             const std::function<void(sqlite3_stmt*)>& read) const {
    sqlite3_stmt* statement = Bind(Statement::Get, key);
    if (!statement) return;
    ResetOnExit reset{statement};
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        // Both the tag and SQLite's own type must agree; a row that says otherwise reads as absent.
        if (sqlite3_column_int(statement, 0) == type && sqlite3_column_type(statement, 1) == columnType)
            read(statement);
    } else if (rc != SQLITE_DONE) {
        LogFailure("read", key);
    }
}

int PreferenceStore::GetInt(std::string_view key, int defaultValue) const {
    int result = defaultValue;
    Lookup(key, static_cast<int>(ValueType::Int), SQLITE_INTEGER, [&](sqlite3_stmt* statement) {
        std::int64_t value = sqlite3_column_int64(statement, 1);
        if (std::in_range<int>(value)) result = static_cast<int>(value);
    });
    return result;
}

float PreferenceStore::GetFloat(std::string_view key, float defaultValue) const {
    float result = defaultValue;
    Lookup(key, static_cast<int>(ValueType::Float), SQLITE_FLOAT, [&](sqlite3_stmt* statement) {
        result = static_cast<float>(sqlite3_column_double(statement, 1));
    });
    return result;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    std::string result(defaultValue);
    Lookup(key, static_cast<int>(ValueType::String), SQLITE_TEXT, [&](sqlite3_stmt* statement) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, 1));
        result.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
    });
    return result;
}

bool PreferenceStore::SetInt(std::string_view key, int value) {
    sqlite3_stmt* statement = Bind(Statement::Set, key);
    if (!statement) return false;
    sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::Int));
    sqlite3_bind_int64(statement, 3, value);
    return Finish(statement, "store", key);
}

bool PreferenceStore::SetFloat(std::string_view key, float value) {
    // SQLite would turn NaN into NULL, which no reader could tell from a broken row.
    if (std::isnan(value)) {
        Log::Error("Preferences: refusing to store NaN under " + Quoted(key));
        return false;
    }
    sqlite3_stmt* statement = Bind(Statement::Set, key);
    if (!statement) return false;
    sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::Float));
    sqlite3_bind_double(statement, 3, value);
    return Finish(statement, "store", key);
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    sqlite3_stmt* statement = Bind(Statement::Set, key);
    if (!statement) return false;
    sqlite3_bind_int(statement, 2, static_cast<int>(ValueType::String));
    BindText(statement, 3, value);
    return Finish(statement, "store", key);
}

bool PreferenceStore::HasKey(std::string_view key) const {
    sqlite3_stmt* statement = Bind(Statement::Has, key);
    if (!statement) return false;
    ResetOnExit reset{statement};
    int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure("look up", key);
    return rc == SQLITE_ROW;
}

bool PreferenceStore::DeleteKey(std::string_view key) {
    sqlite3_stmt* statement = Bind(Statement::Delete, key);
    return statement && Finish(statement, "delete", key);
}

bool PreferenceStore::DeleteAll() {
    sqlite3_stmt* statement = Bind(Statement::DeleteAll, {});
    if (!statement) return false;
    ResetOnExit reset{statement};
    if (sqlite3_step(statement) == SQLITE_DONE) return true;
    LogFailure(std::string("delete every key"));
    return false;
}

bool PreferenceStore::Exec(const char* sql, const char* what) {
    if (mDb && sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    LogFailure(std::string(what));
    return false;
}

bool PreferenceStore::BeginTransaction() {
    if (mInTransaction) {
        Log::Error("Preferences: a transaction is already open");
        return false;
    }
    mInTransaction = Exec("BEGIN IMMEDIATE", "begin a transaction");
    return mInTransaction;
}

bool PreferenceStore::CommitTransaction() {
    if (!mInTransaction) return false;
    mInTransaction = false;
    if (Exec("COMMIT", "commit a transaction")) return true;
    Exec("ROLLBACK", "roll back a transaction");
    return false;
}

void PreferenceStore::RollbackTransaction() {
    if (!mInTransaction) return;
    mInTransaction = false;
    Exec("ROLLBACK", "roll back a transaction");
}

}  // namespace platform
