/*
 * Checks that DataFiles saves and loads named files in one folder without ever exposing a
 * half-written one. The tests work in a temporary folder and look at both the results returned and
 * the folder's actual entries, since leftover temporary files are part of what is checked. Two of
 * them use real processes: one leaves behind the files of a dead writer, the other kills a child
 * in the middle of its saves and reads what remains.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files/DataFiles.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DataFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "knotless-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
    }
    void TearDown() override { fs::remove_all(mRoot); }

    // Directory iteration has no defined order, so the names are sorted before being compared.
    // Names starting with a dot are included, which is how a forgotten temporary file would show
    // up.
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path mRoot;
};

TEST_F(DataFilesTest, WritesReadsAndReplacesCreatingTheFolderAndLeavingNoTemporaryFile) {
    // Neither deep nor knotless exists yet; the first write has to create both.
    DataFiles files(mRoot / "deep" / "knotless");
    EXPECT_FALSE(files.Exists("queue"));
    FileRead missing = files.Read("queue");
    EXPECT_EQ(missing.status, FileRead::Status::Missing);
    EXPECT_FALSE(missing.message.empty());

    std::string error;
    ASSERT_TRUE(files.Write("queue", "first", &error)) << error;
    // The length is given because a plain literal would end at the zero byte: 6 letters, the zero
    // and 11 more characters make 18.
    ASSERT_TRUE(files.Write("queue", std::string("second\0with a zero", 18), &error)) << error;
    EXPECT_TRUE(files.Exists("queue"));
    FileRead read = files.Read("queue");
    ASSERT_TRUE(read.Ok()) << read.message;
    EXPECT_EQ(read.text, std::string("second\0with a zero", 18));
    EXPECT_EQ(Entries(files.Folder()), std::vector<std::string>{"queue"});

    // An empty file is a successful read with empty text, distinct from a missing one.
    ASSERT_TRUE(files.Write("empty", ""));
    EXPECT_TRUE(files.Read("empty").Ok());
    EXPECT_EQ(files.Read("empty").text, "");
}

// A writer killed between creating its temporary file and the rename leaves the file behind; the next process
// to write that name clears what dead writers left, and nothing of a live writer or of another name.
TEST_F(DataFilesTest, AWriteClearsTheTemporaryFilesOfKilledWritersOfThatName) {
    const fs::path folder = mRoot / "data";
    fs::create_directories(folder);
    const pid_t dead = ::fork();
    // _exit leaves without running the exit handlers or flushing the buffers that the child copied
    // from the test process.
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    // Temporary names end in the writer's process id. The child was waited for first, because an
    // ended process keeps its id until it is reaped and would still look alive.
    const std::string deadTemp = ".prefs.tmp-" + std::to_string(dead);
    // The parent of the test process stands for a live writer with another id.
    const std::string liveTemp = ".prefs.tmp-" + std::to_string(::getppid());
    const std::string otherName = ".queue.tmp-" + std::to_string(dead);
    for (const std::string& leftover : {deadTemp, liveTemp, otherName, std::string(".prefs.tmp-x1")})
        std::ofstream(folder / leftover) << "half a save";

    DataFiles files(folder);
    ASSERT_TRUE(files.Write("prefs", "whole"));
    // Of the four leftovers only the dead writer's file for prefs is gone. The name ending in x1
    // carries no process id and stays. The list is in sorted order: digits come before x, and the
    // dot before letters.
    EXPECT_EQ(Entries(folder),
              (std::vector<std::string>{".prefs.tmp-" + std::to_string(::getppid()), ".prefs.tmp-x1", otherName,
                                        "prefs"}));
    EXPECT_EQ(files.Read("prefs").text, "whole");
}

TEST_F(DataFilesTest, RefusesNamesThatAreNotASingleFileName) {
    DataFiles files(mRoot);
    for (const char* name : {"", ".", "..", "a/b", "/etc/passwd", "../outside"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(files.Write(name, "x", &error));
        EXPECT_FALSE(error.empty());
        // A refused name reads as Failed, not Missing, so a caller can tell a bad name from a file
        // not yet saved.
        EXPECT_EQ(files.Read(name).status, FileRead::Status::Failed);
        EXPECT_FALSE(files.Exists(name));
    }
    // This is where "../outside" would have landed had the name been joined to the folder
    // unchecked.
    EXPECT_FALSE(fs::exists(mRoot.parent_path() / "outside"));
}

TEST_F(DataFilesTest, AFailedWriteKeepsTheOldContentAndSaysWhy) {
    DataFiles files(mRoot);
    // A folder in the target's place cannot be replaced by a rename.
    fs::create_directory(mRoot / "taken");
    std::string error;
    EXPECT_FALSE(files.Write("taken", "new", &error));
    EXPECT_NE(error.find("taken"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(mRoot / "taken"));
    // The folder holds nothing else, so the failed write also removed its temporary file.
    EXPECT_EQ(Entries(mRoot), std::vector<std::string>{"taken"});

    // A folder that cannot be created.
    DataFiles blocked(mRoot / "taken" / "x" / "y");
    // With x a plain file, the folder x/y cannot be made beneath it.
    std::ofstream(mRoot / "taken" / "x") << "a file where a folder should be";
    EXPECT_FALSE(blocked.Write("queue", "new", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DataFilesTest, MovesABrokenFileAsideWithoutLosingItOrAnEarlierOne) {
    DataFiles files(mRoot);
    ASSERT_TRUE(files.Write("config", "{broken"));
    auto first = files.MoveAside("config");
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(files.Exists("config"));
    ASSERT_TRUE(files.Write("config", "{broken again"));
    auto second = files.MoveAside("config");
    ASSERT_TRUE(second.has_value());
    // Both moves start from the same name, so each needs a fresh target; otherwise the second
    // would overwrite the first broken file.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->filename().string().rfind("config.broken-", 0), 0u) << *first;
    std::ifstream a(*first), b(*second);
    std::string ta((std::istreambuf_iterator<char>(a)), {}), tb((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(ta, "{broken");
    EXPECT_EQ(tb, "{broken again");

    std::string error;
    // Both copies have been moved away, so there is nothing left under this name: no path comes
    // back and the reason is given.
    EXPECT_FALSE(files.MoveAside("config", &error).has_value());
    EXPECT_FALSE(error.empty());
}

// Two large contents that differ everywhere, so a torn file cannot equal either.
std::string Content(char fill, int generation) {
    std::string text = "{\"generation\":" + std::to_string(generation) + ",\"pad\":\"";
    // The 262144 bytes of padding make a save last longer, which gives the kill a wider window.
    // Both contents have the same length, so only comparing the text, not the size, can reveal a
    // mixture.
    text.append(256 * 1024, fill);
    text += "\"}";
    return text;
}

TEST_F(DataFilesTest, AWriterKilledMidSaveLeavesACompleteFile) {
    DataFiles files(mRoot);
    const std::string a = Content('a', 1), b = Content('b', 2);
    ASSERT_TRUE(files.Write("queue", a));
    int killedMidSave = 0;
    // At least six rounds, and more (up to 60) until a kill has landed inside a save: where the kill lands
    // depends on the machine's load, and a round that lands between saves proves nothing.
    for (int round = 0; round < 60 && (round < 6 || killedMidSave == 0); ++round) {
        SCOPED_TRACE(round);
        // The pipe lets the child report that it is saving, so the kill cannot arrive before its
        // first saves are complete.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            DataFiles own(mRoot);
            // The loop has no end: the child leaves it only by being killed and so never returns
            // into the test framework. It writes b, then a, and then sends its byte, after two
            // whole saves.
            for (int i = 0;; ++i) {
                own.Write("queue", i % 2 ? a : b);
                if (i == 1) {
                    char c = 1;
                    (void)!::write(ready[1], &c, 1);
                }
            }
        }
        ::close(ready[1]);
        char c;
        // Blocks until the child's byte arrives. The parent has closed its own write end, so if
        // the child died early the read would return 0 and fail here instead of hanging.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // Vary where in a save the kill lands.
        std::this_thread::sleep_for(std::chrono::microseconds(700 + 1300 * (round % 6)));
        // The waits before the kill are 700, 2000, 3300, 4600, 5900 and 7200 microseconds, then
        // start over with round 6.
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms that the signal ended the child, not an exit of its own.
        ASSERT_TRUE(WIFSIGNALED(status));

        FileRead read = files.Read("queue");
        ASSERT_TRUE(read.Ok()) << read.message;
        EXPECT_TRUE(read.text == a || read.text == b) << "torn file of " << read.text.size() << " bytes";
        // A kill inside a save leaves the writer's temporary file behind; count those to know the test bit.
        for (const auto& e : fs::directory_iterator(mRoot)) {
            if (e.path().filename() == "queue") continue;
            ++killedMidSave;
            // Removed so that the next round counts only what its own kill leaves behind.
            fs::remove(e.path());
        }
    }
    EXPECT_GT(killedMidSave, 0) << "no kill landed inside a save";
}

}  // namespace
}  // namespace platform
