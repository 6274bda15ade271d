#pragma once
#include <mutex>
#include <set>
#include <string>

namespace k5::shell {

// Paths the user picked in an open or save dialog during this run: the only paths the page may write.
class PickedPaths {
public:
    void add(const std::string& path);
    bool contains(const std::string& path) const;

private:
    mutable std::mutex mu_;
    std::set<std::string> paths_;
};

// Replaces the whole file at a picked path; the file is left readable by its owner only (0600), whether
// new or replaced. Throws PlainError: "forbidden path: {}" for a path not picked,
// "failed to write file {}: {}" when the write fails (the old file is then left as it was).
void write_picked_text_file(const PickedPaths& picked, const std::string& path, const std::string& contents);

}  // namespace k5::shell
