/*
 * Moves whole files between disk and memory through C stdio and reports each failure as text in a
 * FileStatus, where an empty text means success. Both directions clear errno, open, transfer and
 * close, and build the message last from the error number they saved on the way.
 */
#include "simhost/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brenvallis::simhost {
namespace {

FileStatus failure(const char* what, const std::string& path, int error) {
    return {std::string(what) + " " + path + ": " +
            (error != 0 ? std::strerror(error) : "unknown error")};
}

}  // namespace

FileStatus readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Cleared so that an open that fails without setting errno reads "unknown error" and not the
    // reason of some earlier call.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return failure("cannot read", path, errno);
    // Reached only once the file is open, so a failed open leaves the caller's bytes as they were;
    // a later read error leaves the part read so far.
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    // A directory opens on some systems and fails only when read.
    const int readError = std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
    // The error number is taken before this call, since fclose may change errno.
    std::fclose(f);
    return readError != 0 ? failure("cannot read", path, readError) : FileStatus{};
}

FileStatus writeFileBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return failure("cannot write", path, errno);
    int error = 0;
    // A size of 0 passes, as fwrite then returns 0, and leaves an empty file.
    if (std::fwrite(data, 1, size, f) != size || std::fflush(f) != 0)
        error = errno != 0 ? errno : EIO;
    // The stream is closed even after a failed write, but the first error is the one reported.
    if (std::fclose(f) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    return error != 0 ? failure("cannot write", path, error) : FileStatus{};
}

FileStatus writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileBytes(path, bytes.data(), bytes.size());
}

}  // namespace brenvallis::simhost
