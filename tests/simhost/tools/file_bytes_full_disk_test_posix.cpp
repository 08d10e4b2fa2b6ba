// A write that the file system stops part way (a full disk, here a file-size
// limit) fails with its reason and leaves no half file: an older file keeps
// its bytes and a new name stays unused, with nothing written beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "simhost/tools/file_bytes.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Test programs run side by side: the folder is this process's and test's.
std::string uniqueName() {
    return std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Writes past `bytes` fail with EFBIG while it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool ok() const { return ok_; }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

TEST(FileBytesFullDiskTest, AStoppedWriteKeepsTheOldFileAndLeavesNothingBeside) {
    const fs::path dir = fs::temp_directory_path() / ("bv-full-disk-" + uniqueName());
    fs::create_directories(dir);
    const std::string old = (dir / "old.png").string();
    const std::string fresh = (dir / "new.png").string();
    const std::vector<std::uint8_t> before(100, 'o');
    ASSERT_TRUE(writeFileBytes(old, before));
    const std::vector<std::uint8_t> large(5000, 'n');
    FileStatus wroteOld, wroteFresh;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        wroteOld = writeFileBytes(old, large);
        wroteFresh = writeFileBytes(fresh, large);
    }
    EXPECT_FALSE(wroteOld);
    EXPECT_EQ(wroteOld.error, "cannot write " + old + ": File too large");
    EXPECT_EQ(wroteFresh.error, "cannot write " + fresh + ": File too large");
    std::vector<std::uint8_t> now;
    ASSERT_TRUE(readFileBytes(old, now));
    EXPECT_EQ(now, before);
    EXPECT_FALSE(fs::exists(fresh));
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"old.png"});
    fs::remove_all(dir);
}

TEST(FileBytesFullDiskTest, ADeviceIsWrittenInPlace) {
    // Nothing is renamed over /dev/null; /dev/full says why it took nothing.
    EXPECT_TRUE(writeFileBytes("/dev/null", std::vector<std::uint8_t>(10, 1)));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    const FileStatus full = writeFileBytes("/dev/full", std::vector<std::uint8_t>(10, 1));
    EXPECT_EQ(full.error, "cannot write /dev/full: No space left on device");
    EXPECT_TRUE(prepareOutputFile("/dev/full"));
}

TEST(FileBytesFullDiskTest, AnOutputsFolderIsMadeAndCheckedBeforeTheWork) {
    const fs::path dir = fs::temp_directory_path() / ("bv-prepare-" + uniqueName());
    EXPECT_TRUE(prepareOutputFile((dir / "a" / "b" / "out.png").string()));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(fs::is_empty(dir / "a" / "b"));
    // A folder under a file cannot be made; the reason names the folder.
    ASSERT_TRUE(writeFileBytes((dir / "file").string(), std::vector<std::uint8_t>(1, 0)));
    const FileStatus under = prepareOutputFolder((dir / "file" / "sub").string());
    EXPECT_NE(under.error.find("cannot make the folder " + (dir / "file" / "sub").string()),
              std::string::npos)
        << under.error;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace brenvallis::simhost
