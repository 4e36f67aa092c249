/*
 * Exercises a key-value store kept in a file: typed reads and writes, deletes, recovery from
 * unusable files, the in-memory fallback and transactions. The fixture supplies a private folder
 * and a file path in it that nothing has created yet. Durability tests write through one store in
 * an inner block, let it be destroyed, then open a second store on the same path, so the values
 * read must have come from disk. Three tests instead fork a child that dies by SIGKILL and let the
 * parent judge the file it leaves.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string ReadBytes(const fs::path& file) {
    // A file that can't be opened reads as an empty string, so a missing file and an empty one
    // look the same to the caller.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    // Opening the stream already creates or empties the file, so passing an empty string still
    // leaves a zero-length file behind.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each test gets its own empty folder, removed afterwards.
class PreferenceStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running at the same time apart, and the test name
        // keeps tests of one run apart.
        mFolder =
            fs::temp_directory_path() / ("knotless-prefs-" + std::to_string(getpid()) + "-" + info->name());
        // A run that was killed skips TearDown, and its folder could come back under a reused
        // process id.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        mFile = mFolder / PreferenceStore::FileName;
    }
    // Runs after the test body has returned, so stores local to the body are destroyed before
    // their folder goes.
    void TearDown() override { fs::remove_all(mFolder); }

    fs::path mFolder;
    fs::path mFile;
};

TEST_F(PreferenceStoreTest, ValuesOfEveryTypeSurviveReopening) {
    const std::vector<int> ints = {
        0, 1, -1, 1000000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    // The comparison below is exact, so 0.1f must come back as the same float, and the smallest
    // denormal must not be flushed to zero.
    const std::vector<float> floats = {0.0f,
                                       0.1f,
                                       -2.75f,
                                       1e30f,
                                       std::numeric_limits<float>::denorm_min(),
                                       std::numeric_limits<float>::infinity()};
    // The s suffix keeps all 10 characters of the string with the zero byte. As a plain literal it
    // would end after "nul".
    const std::vector<std::string> strings = {"", "{\"ropeList\":[0,3,7]}", "caf\xc3\xa9 \xe2\x9c\x93",
                                              "nul\0inside"s, std::string(100000, 'x')};
    {
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        for (std::size_t i = 0; i < ints.size(); ++i)
            ASSERT_TRUE(store.SetInt("int" + std::to_string(i), ints[i]));
        for (std::size_t i = 0; i < floats.size(); ++i)
            ASSERT_TRUE(store.SetFloat("float" + std::to_string(i), floats[i]));
        for (std::size_t i = 0; i < strings.size(); ++i)
            ASSERT_TRUE(store.SetString("string" + std::to_string(i), strings[i]));
        // Overwriting keeps only the last value.
        ASSERT_TRUE(store.SetInt("int1", 2));
    }
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    // The default 12345 is none of the written values, so a lost key can't pass unnoticed. Key
    // int1 was written as 1 and then as 2, hence the special case at index 1.
    for (std::size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(store.GetInt("int" + std::to_string(i), 12345), i == 1 ? 2 : ints[i]) << i;
    for (std::size_t i = 0; i < floats.size(); ++i)
        EXPECT_EQ(store.GetFloat("float" + std::to_string(i), 12345.0f), floats[i]) << i;
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(store.GetString("string" + std::to_string(i), "default"), strings[i]) << i;
}

TEST_F(PreferenceStoreTest, AbsentKeysReadAsTheCallersDefault) {
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    EXPECT_FALSE(store.HasKey("COIN"));
    EXPECT_EQ(store.GetInt("Vibrations", 1), 1);
    EXPECT_EQ(store.GetFloat("COIN", 7.5f), 7.5f);
    EXPECT_EQ(store.GetString("ROPE_LIST", "none"), "none");
    // Without a second argument the default is the empty string.
    EXPECT_EQ(store.GetString("ROPE_LIST"), "");
    // Reading never creates a key.
    EXPECT_FALSE(store.HasKey("Vibrations"));
}

TEST_F(PreferenceStoreTest, ValueReadAsAnotherTypeReadsAsDefault) {
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    struct Writer {
        const char* name;
        std::function<void(PreferenceStore&)> write;
        int asInt;  // what GetInt must return: the value for an int, the default otherwise
        float asFloat;
        std::string asString;
    };
    // The same value, 3, is written as each type. A store that converted between types would
    // return 3 or "3" where the row expects the fallback -1 or "default".
    const Writer writers[] = {
        {"int", [](PreferenceStore& s) { s.SetInt("key", 3); }, 3, -1.0f, "default"},
        {"float", [](PreferenceStore& s) { s.SetFloat("key", 3.0f); }, -1, 3.0f, "default"},
        {"string", [](PreferenceStore& s) { s.SetString("key", "3"); }, -1, -1.0f, "3"},
    };
    // Each writer in turn replaces the previous value under the same key, so a stale type tag would show.
    for (const Writer& w : writers) {
        w.write(store);
        EXPECT_TRUE(store.HasKey("key")) << w.name;
        EXPECT_EQ(store.GetInt("key", -1), w.asInt) << w.name;
        EXPECT_EQ(store.GetFloat("key", -1.0f), w.asFloat) << w.name;
        EXPECT_EQ(store.GetString("key", "default"), w.asString) << w.name;
    }
}

TEST_F(PreferenceStoreTest, DeletesAreDurable) {
    {
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        store.SetInt("LastLevel", 4);
        store.SetFloat("COIN", 120.0f);
        store.SetString("ROPE_LIST", "{\"ropeList\":[0]}");
        EXPECT_TRUE(store.DeleteKey("COIN"));
        // Deleting a key that was never there counts as success.
        EXPECT_TRUE(store.DeleteKey("never-written"));
        EXPECT_FALSE(store.HasKey("COIN"));
        EXPECT_TRUE(store.HasKey("LastLevel"));
    }
    {
        // A second store sees the single delete on disk, then deletes the rest. The third store
        // below checks that this, and the write after it, reached the file too.
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        EXPECT_FALSE(store.HasKey("COIN"));
        EXPECT_EQ(store.GetInt("LastLevel"), 4);
        EXPECT_TRUE(store.DeleteAll());
        EXPECT_FALSE(store.HasKey("LastLevel"));
        EXPECT_FALSE(store.HasKey("ROPE_LIST"));
        // The store is still usable after deleting everything.
        EXPECT_TRUE(store.SetInt("RATE_US", 1));
    }
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    EXPECT_FALSE(store.HasKey("LastLevel"));
    EXPECT_FALSE(store.HasKey("ROPE_LIST"));
    EXPECT_EQ(store.GetInt("RATE_US"), 1);
}

TEST_F(PreferenceStoreTest, KeysAreStoredLiterally) {
    // Keys come from outside the code; none of these may be read as SQL or as a pattern.
    const std::vector<std::string> keys = {
        "'; DROP TABLE preferences; --",
        "Robert'); DELETE FROM preferences WHERE ('1'='1",
        "\"quoted\"",
        "%",
        "_",
        "",
        "a",
        "a\0b"s,
        "A",
        "?1",
    };
    {
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        // A key's value is its index, so two keys treated as one would show up as a wrong number.
        // If "a\0b" were cut at its zero byte, "a" would read 7 instead of 6, and if case were
        // ignored it would read 8.
        for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(store.SetInt(keys[i], static_cast<int>(i)));
    }
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(store.GetInt(keys[i], -1), static_cast<int>(i)) << i;
    // "b" was never written. It would be found if the stored "%" or "_" acted as a pattern.
    EXPECT_FALSE(store.HasKey("b"));
    // Deleting "%" removes that key alone.
    EXPECT_TRUE(store.DeleteKey("%"));
    EXPECT_FALSE(store.HasKey("%"));
    // Both keys would be gone if the delete had taken "%" as a wildcard. 4 and 6 are their
    // positions in the list.
    EXPECT_EQ(store.GetInt("_", -1), 4);
    EXPECT_EQ(store.GetInt("a", -1), 6);
}

TEST_F(PreferenceStoreTest, NaNIsRefusedAndKeepsTheOldValue) {
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    store.SetFloat("COIN", 10.0f);
    LogCapture log;
    // A refusal shows in three ways: the call returns false, an error mentioning NaN is logged,
    // and the earlier 10 stays readable.
    EXPECT_FALSE(store.SetFloat("COIN", std::nanf("")));
    EXPECT_TRUE(log.ContainsError("NaN"));
    EXPECT_EQ(store.GetFloat("COIN"), 10.0f);
}

// The child writes and is killed the moment the call returns, so nothing after the write (closing, a
// checkpoint, destructors) can help the value onto the disk.
TEST_F(PreferenceStoreTest, WriteSurvivesKillRightAfterTheCall) {
    {
        // This store must be gone before the fork, because an SQLite connection must not be
        // carried into a child process. It also leaves a value for the child to overwrite, while
        // ROPE_LIST will be a new key.
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        store.SetInt("LastLevel", 1);
    }
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        PreferenceStore store;
        // The child leaves through _exit, which runs no destructors or exit handlers, so it can
        // neither tidy up the store nor carry on with the parent's tests. Code 3 means the open
        // failed, 4 a write failed, and 5 that the signal did not end the process.
        if (store.Open(mFile) != PreferenceOpenStatus::Opened) _exit(3);
        if (!store.SetString("ROPE_LIST", "{\"ropeList\":[0,3]}")) _exit(4);
        if (!store.SetInt("LastLevel", 42)) _exit(4);
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child that stopped early through _exit was not signalled, and the printed code tells which
    // step failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    EXPECT_EQ(store.GetInt("LastLevel"), 42);
    EXPECT_EQ(store.GetString("ROPE_LIST"), "{\"ropeList\":[0,3]}");
}

// Killed at an arbitrary point of a stream of writes: the file stays usable and holds at least every value
// whose write had returned.
TEST_F(PreferenceStoreTest, KillDuringWritesKeepsEveryFinishedWrite) {
    // The child sends a round's number through the pipe only after both writes of that round have
    // returned, so a number read here stands for finished writes.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(pipeEnds[0]);
        PreferenceStore store;
        if (store.Open(mFile) != PreferenceOpenStatus::Opened) _exit(3);
        for (int i = 1;; ++i) {
            store.SetInt("COUNTER", i);
            store.SetString("TEXT", std::to_string(i));
            if (write(pipeEnds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
    }
    // The parent must drop its own write end. Otherwise the draining loop below would never see
    // the end of the pipe and would block after the child's death.
    close(pipeEnds[1]);
    // Waiting for round 30 makes sure the kill lands in a running stream of writes and not during
    // start-up.
    int acknowledged = 0;
    while (acknowledged < 30) ASSERT_EQ(read(pipeEnds[0], &acknowledged, sizeof acknowledged), 4);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Numbers sent before the kill may still sit in the pipe. If 30 was the last one read and 31
    // to 35 are waiting, acknowledged ends at 35.
    for (int i; read(pipeEnds[0], &i, sizeof i) == sizeof i;) acknowledged = i;
    close(pipeEnds[0]);

    // Capturing starts before the open, so an error about the killed writer's leftovers would be
    // caught by the last check.
    LogCapture log;
    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    int counter = store.GetInt("COUNTER");
    EXPECT_GE(counter, acknowledged);
    // The child may die after storing the counter but before reporting it. With 35 acknowledged,
    // the file may hold 35 or 36.
    EXPECT_LE(counter, acknowledged + 1);
    // The text is written after the counter, so it lags by at most one.
    int text = std::stoi(store.GetString("TEXT", "0"));
    // For a counter of 36 the text is "36", or "35" if the kill fell between the two writes.
    EXPECT_TRUE(text == counter || text == counter - 1) << text << " vs " << counter;
    EXPECT_FALSE(log.ContainsError("Preferences"));
}

// A file with a few hundred keys, so that it spans several pages.
void WriteLargeStore(const fs::path& file) {
    // The values alone take 300 * 64 = 19200 bytes, more than the 12288 the damage case needs. The
    // store is destroyed on return, before the caller reads the file.
    PreferenceStore store;
    store.Open(file);
    for (int i = 0; i < 300; ++i) store.SetString("key" + std::to_string(i), std::string(64, 'v'));
}

TEST_F(PreferenceStoreTest, UnusableFileIsMovedAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
    };
    const Case cases[] = {
        {"text that is no database",
         [](const fs::path& f) { WriteBytes(f, "not a database, just some words\n"); }},
        {"valid header, damaged pages",
         [](const fs::path& f) {
             WriteLargeStore(f);
             std::string bytes = ReadBytes(f);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // The first 4096 bytes stay as they were, so the file still starts like a database.
             // Bytes 4096 to 12287 get a changing pattern, and the rest is untouched.
             for (std::size_t i = 4096; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
             WriteBytes(f, bytes);
         }},
        {"a database of another program",
         [](const fs::path& f) {
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             // This is a sound SQLite file whose table has the expected name but other columns, so
             // finding a table called preferences is not enough to accept it.
             sqlite3_exec(db, "CREATE TABLE preferences (name TEXT, data BLOB)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test folder. Without emptying it, the second case's file would be
        // moved to ".corrupt-2" and the name expected below would be wrong.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        c.spoil(mFile);
        // Taken before Open, so the moved file can be compared byte for byte with what was found.
        const std::string original = ReadBytes(mFile);
        // += appends plain text to the path without a separator, and it works on a temporary copy,
        // so mFile keeps its value.
        const fs::path aside = fs::path(mFile) += ".corrupt-1";

        {
            LogCapture log;
            PreferenceStore store;
            ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Recovered);
            EXPECT_TRUE(store.IsPersistent());
            // The whole recovery is reported in a single error line that names both the original
            // path and the new one.
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
            EXPECT_TRUE(log.ContainsError("\"" + mFile.string() + "\"")) << log.Lines()[0].text;
            EXPECT_TRUE(log.ContainsError(aside.string())) << log.Lines()[0].text;
            EXPECT_TRUE(ReadBytes(aside) == original) << "the file moved aside is not the file found";
            // In the damaged-pages case key1 had been written, so its absence shows that the new
            // store starts empty instead of salvaging old entries.
            EXPECT_FALSE(store.HasKey("key1"));
            EXPECT_TRUE(store.SetInt("LastLevel", 9));
        }
        PreferenceStore store;
        // Opened, not Recovered: the replacement made above is itself a valid file on disk.
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        EXPECT_EQ(store.GetInt("LastLevel"), 9);
    }
}

TEST_F(PreferenceStoreTest, EarlierCorruptCopiesAreNotOverwritten) {
    // The second round overwrites the fresh store that the first round left at the same path, so a
    // second file has to be moved aside while ".corrupt-1" is taken.
    for (int n = 1; n <= 2; ++n) {
        WriteBytes(mFile, "garbage " + std::to_string(n));
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Recovered);
    }
    EXPECT_EQ(ReadBytes(fs::path(mFile) += ".corrupt-1"), "garbage 1");
    EXPECT_EQ(ReadBytes(fs::path(mFile) += ".corrupt-2"), "garbage 2");
}

TEST_F(PreferenceStoreTest, EmptyFileIsAnEmptyStore) {
    // SQLite treats a zero-length file as an empty database, so this case must give neither a
    // recovery nor a copy moved aside.
    WriteBytes(mFile, "");
    LogCapture log;
    PreferenceStore store;
    EXPECT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    EXPECT_FALSE(log.ContainsError("Preferences"));
    EXPECT_TRUE(store.SetInt("CLAIM_COIN", 1));
    EXPECT_FALSE(fs::exists(fs::path(mFile) += ".corrupt-1"));
}

TEST_F(PreferenceStoreTest, WithoutAUsableFileTheStoreWorksInMemory) {
    struct Case {
        const char* name;
        fs::path file;
    };
    fs::create_directories(mFolder / "a-folder");
    // Open does not create a missing parent folder. OpenInFolder does, as the next test shows.
    const Case cases[] = {
        {"missing folder", mFolder / "missing" / "prefs.sqlite"},
        {"path is a folder", mFolder / "a-folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        PreferenceStore store;
        ASSERT_EQ(store.Open(c.file), PreferenceOpenStatus::InMemory);
        EXPECT_FALSE(store.IsPersistent());
        EXPECT_TRUE(log.ContainsError("\"" + c.file.string() + "\""));
        EXPECT_TRUE(log.ContainsError("in memory"));
        // A write succeeds here although nothing reaches a disk, so callers must ask IsPersistent
        // to learn whether values will last.
        EXPECT_TRUE(store.SetInt("LastLevel", 3));
        EXPECT_EQ(store.GetInt("LastLevel"), 3);
        // A folder in the way is not the store's to move.
        EXPECT_FALSE(fs::exists(fs::path(c.file) += ".corrupt-1"));
    }
}

TEST_F(PreferenceStoreTest, OpenInFolderCreatesTheFolder) {
    // Neither of the two levels exists yet, so creating just the last one would not be enough.
    const fs::path folder = mFolder / "share" / "knotless";
    {
        PreferenceStore store;
        ASSERT_EQ(store.OpenInFolder(folder), PreferenceOpenStatus::Opened);
        EXPECT_EQ(store.FilePath(), folder / "prefs.sqlite");
        store.SetInt("VodezTutorial", 1);
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "prefs.sqlite"));
    PreferenceStore store;
    ASSERT_EQ(store.Open(folder / "prefs.sqlite"), PreferenceOpenStatus::Opened);
    EXPECT_EQ(store.GetInt("VodezTutorial"), 1);
}

TEST_F(PreferenceStoreTest, CloseLeavesAnEmptyInMemoryStoreAndTheFileIntact) {
    PreferenceStore store;
    // A store can be used before any Open, with its values held in memory.
    EXPECT_TRUE(store.SetInt("before-open", 1));
    EXPECT_EQ(store.GetInt("before-open"), 1);
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    // Opening a file drops the values held in memory; they are not merged into it.
    EXPECT_FALSE(store.HasKey("before-open"));
    store.SetInt("LastLevel", 5);
    store.Close();
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_FALSE(store.HasKey("LastLevel"));
    // This 6 goes to memory only. Reopening discards it, and the file still gives the 5 written
    // before Close.
    store.SetInt("LastLevel", 6);
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    EXPECT_EQ(store.GetInt("LastLevel"), 5);
}

// Two writes that belong together: a kill after the first, inside the transaction, keeps neither; after the
// commit both are kept. Leaving a transaction uncommitted rolls it back in the running process too.
TEST_F(PreferenceStoreTest, ATransactionKeepsBothWritesOrNeither) {
    {
        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        store.SetFloat("COIN", 100);
    }
    // The uncommitted run must come first. After a commit the file would hold 2100 and 1, and the
    // expected 100 and 0 could no longer be seen.
    for (const bool commit : {false, true}) {
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            PreferenceStore store;
            if (store.Open(mFile) != PreferenceOpenStatus::Opened) _exit(3);
            // SIGKILL means this object's destructor never runs in the child, so it is the file
            // itself that must come back without the unfinished transaction.
            PreferenceTransaction t(store);
            if (!store.SetFloat("COIN", 2100) || !store.SetInt("CLAIM_COIN", 1)) _exit(4);
            if (commit && !t.Commit()) _exit(4);
            raise(SIGKILL);
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);

        PreferenceStore store;
        ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
        EXPECT_EQ(store.GetFloat("COIN"), commit ? 2100 : 100) << "committed " << commit;
        // CLAIM_COIN has never been stored when the first child dies, so 0 is GetInt's own
        // default.
        EXPECT_EQ(store.GetInt("CLAIM_COIN"), commit ? 1 : 0) << "committed " << commit;
    }

    PreferenceStore store;
    ASSERT_EQ(store.Open(mFile), PreferenceOpenStatus::Opened);
    {
        // Leaving the block without Commit is what triggers the rollback.
        PreferenceTransaction t(store);
        store.SetInt("RATE_US", 1);
        EXPECT_EQ(store.GetInt("RATE_US"), 1) << "reads inside a transaction see its writes";
        LogCapture log;
        // The refused inner call must not end the outer transaction either: RATE_US is still
        // rolled back below.
        EXPECT_FALSE(store.BeginTransaction()) << "transactions do not nest";
    }
    EXPECT_FALSE(store.HasKey("RATE_US"));
    EXPECT_FALSE(store.InTransaction());
    EXPECT_TRUE(store.SetInt("RATE_US", 1)) << "plain writes work again after a rollback";
}

}  // namespace
}  // namespace platform
