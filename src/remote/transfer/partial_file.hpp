#pragma once
// A download's bytes under "{name}.k5part" beside the destination, taking its name only once complete.
#include <cstdint>
#include <string>

#include "core/unique_fd.hpp"

namespace k5 {

// Removed when dropped uncommitted unless kept for a resume. One transfer at a time writes a part (an
// exclusive lock on it). Local failures throw AppError SSH "{step}: {os text}".
class PartialFile {
public:
    explicit PartialFile(const std::string& final_path);
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();
    // The bytes an earlier run left.
    std::uint64_t size() const { return size_; }
    // Writing continues at `offset`; what lies past it goes.
    void start_at(std::uint64_t offset);
    void append(const std::uint8_t* p, std::size_t n);
    int fd() const { return fd_.get(); }
    void keep() { keep_ = true; }
    // Closes the part and renames it over the destination.
    void commit();

private:
    std::string final_path_;
    std::string path_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
    bool committed_ = false;
    bool keep_ = false;
};

}  // namespace k5
