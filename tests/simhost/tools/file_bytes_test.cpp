// Whole-file reads and writes of the tools: each failure names the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simhost/tools/file_bytes.h"

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

// Checks that a failed whole-file read or write reports the operation, the path and a reason, and
// that good bytes survive a round trip. The reason's wording belongs to the system, so startsWith
// compares only the fixed part before it. It also wants the message to be longer than that prefix:
// "cannot read f: " with nothing after it does not pass.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0 && s.size() > prefix.size();
}

TEST(FileBytesTest, FailuresNameTheFileAndTheReason) {
    const fs::path dir = fs::temp_directory_path() / ("bv-file-bytes-" + std::to_string(rand()));
    fs::create_directories(dir);
    const std::vector<std::uint8_t> bytes = {1, 2, 3};
    std::vector<std::uint8_t> read;

    // A directory exists and may even open as a file on some systems, so the failure has to be
    // noticed at the read too.
    const FileStatus directory = readFileBytes(dir.string(), read);
    EXPECT_FALSE(directory);
    EXPECT_TRUE(startsWith(directory.error, "cannot read " + dir.string() + ": "))
        << directory.error;
    const std::string missing = (dir / "missing").string();
    EXPECT_TRUE(startsWith(readFileBytes(missing, read).error, "cannot read " + missing + ": "));
    // The parent folder "no" does not exist, and the write must report that instead of making it.
    const std::string nowhere = (dir / "no" / "such").string();
    EXPECT_TRUE(startsWith(writeFileBytes(nowhere, bytes).error, "cannot write " + nowhere + ": "));
#if !defined(_WIN32)
    // The write fails only when the data is flushed: the full disk is seen.
    EXPECT_TRUE(startsWith(writeFileBytes("/dev/full", bytes).error, "cannot write /dev/full: "));
#endif

    const std::string file = (dir / "f").string();
    ASSERT_TRUE(writeFileBytes(file, bytes));
    // A fresh vector, so the bytes compared below can only have come from this read.
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(readFileBytes(file, back));
    EXPECT_EQ(back, bytes);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace brenvallis::simhost
