/*
 * Reads and writes whole files with C stdio and turns a failure into a FileStatus text. Writing
 * goes through writeInPlace, either straight to a device or to a partial file that is then
 * renamed. The prepare functions try that same route with an empty partial file, so a tool can
 * learn early that its output cannot be written.
 */
#include "simhost/tools/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace brenvallis::simhost {
namespace {

namespace fs = std::filesystem;

FileStatus failure(const char* what, const std::string& path, int error) {
    return {std::string(what) + " " + path + ": " +
            (error != 0 ? std::strerror(error) : "unknown error")};
}

FileStatus failure(const char* what, const std::string& path, const std::error_code& error) {
    return {std::string(what) + " " + path + ": " + error.message()};
}

// A path that exists and is neither a regular file nor a folder: a device
// or a pipe, written in place.
bool isSpecialFile(const std::string& path) {
    // A failure to look, a missing path included, answers false and so leads to the partial-file
    // route. Links are followed: a link to a device counts as the device.
    std::error_code ec;
    const fs::file_status s = fs::status(path, ec);
    return !ec && fs::exists(s) && !fs::is_regular_file(s) && !fs::is_directory(s);
}

// Writes the bytes to `path` as it is; the error number, 0 on success.
int writeInPlace(const std::string& path, const std::uint8_t* data, std::size_t size) {
    // Cleared because the C library need not set errno on failure. A zero found afterwards is
    // replaced by EIO, so a failure cannot return 0 and pass for success.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return errno != 0 ? errno : EIO;
    }
    int error = 0;
    // An empty write skips fwrite, so data may be null when size is 0. fflush brings out errors
    // that buffering would hide; the fclose below runs either way but does not replace an earlier
    // error.
    if ((size > 0 && std::fwrite(data, 1, size, f) != size) || std::fflush(f) != 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (std::fclose(f) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    return error;
}

}  // namespace

// bytes is left alone when the file cannot be opened; after a read error it holds what was read up
// to then.
FileStatus readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return failure("cannot read", path, errno);
    }
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // A directory opens on some systems and fails only when read.
    const int readError = std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
    // Closed only after readError was taken, since fclose may change errno.
    std::fclose(f);
    return readError != 0 ? failure("cannot read", path, readError) : FileStatus{};
}

std::string partialFilePath(const std::string& path) {
    return path + ".partial";
}

FileStatus writeFileBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (isSpecialFile(path)) {
        const int error = writeInPlace(path, data, size);
        return error != 0 ? failure("cannot write", path, error) : FileStatus{};
    }
    const std::string partial = partialFilePath(path);
    // The partial file is removed on failure, and the message names the path the caller asked for.
    if (const int error = writeInPlace(partial, data, size); error != 0) {
        std::remove(partial.c_str());
        return failure("cannot write", path, error);
    }
    std::error_code renamed;
    fs::rename(partial, path, renamed);
    if (renamed) {
        std::remove(partial.c_str());
        return failure("cannot write", path, renamed);
    }
    return {};
}

FileStatus writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileBytes(path, bytes.data(), bytes.size());
}

FileStatus prepareOutputFile(const std::string& path) {
    if (path.empty()) {
        return {"cannot write an output without a name"};
    }
    if (isSpecialFile(path)) {
        return {};
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        return failure("cannot write", path, EISDIR);
    }
    const fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent path and needs no folder made.
    if (!folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) {
            return failure("cannot make the folder", folder.string(), ec);
        }
    }
    // The file that the write will rename into place, made and removed.
    const std::string partial = partialFilePath(path);
    // The trial goes to the partial name, so a file already at path is not truncated.
    if (const int error = writeInPlace(partial, nullptr, 0); error != 0) {
        std::remove(partial.c_str());
        return failure("cannot write", path, error);
    }
    std::remove(partial.c_str());
    return {};
}

FileStatus prepareOutputFolder(const std::string& folder) {
    if (folder.empty()) {
        return {"cannot write into a folder without a name"};
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return failure("cannot make the folder", folder, ec);
    }
    if (!fs::is_directory(folder, ec)) {
        return failure("cannot write into", folder, ENOTDIR);
    }
    // The name is a throwaway: for "out" the trial makes and removes
    // out/.simhost-write-check.partial.
    return prepareOutputFile((fs::path(folder) / ".simhost-write-check").string());
}

FileStatus removeOutputFile(const std::string& path) {
    std::error_code ec;
    // For a missing file fs::remove returns false without setting ec.
    fs::remove(path, ec);
    return ec ? failure("cannot remove", path, ec) : FileStatus{};
}

}  // namespace brenvallis::simhost
