// Whole files in and out for the simhost tools. A failure names the file and
// the system's reason ("cannot read PATH: Is a directory"); a write counts
// only once the data is flushed and the file closed, so a full disk is seen.
// A file is written beside its final name first and renamed over it once
// complete, so a failed write leaves no half file and keeps an older one as
// it was; a path that names a device (/dev/full, /dev/null) is written in
// place, as there is nothing to rename over.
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

// Where a file is written before it takes its name.
std::string partialFilePath(const std::string& path);

// Before any long work: makes the folder `path` lies in (with its parents)
// and checks that the file can be written there, leaving nothing behind.
FileStatus prepareOutputFile(const std::string& path);
// The same for a folder that will receive several files.
FileStatus prepareOutputFolder(const std::string& folder);
// Removes an output left by an earlier run; a missing file is fine.
FileStatus removeOutputFile(const std::string& path);

}  // namespace brenvallis::simhost
