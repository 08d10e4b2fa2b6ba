// Whole files in and out for the simhost tools. A failure names the file and
// the system's reason ("cannot read PATH: Is a directory"); a write counts
// only once the data is flushed and the file closed, so a full disk is seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brenvallis::simhost {

// True on success; otherwise `error` says which file and why.
struct [[nodiscard]] FileStatus {
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

FileStatus readFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);
FileStatus writeFileBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
FileStatus writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace brenvallis::simhost
