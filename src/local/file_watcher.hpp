#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace k5 {

class FileChangeWatcher;

// Watches the external editor's temporary files. Creating it starts no thread.
class FileWatcher {
public:
    using ChangeCallback = std::function<void(const std::string& path)>;

private:
    std::mutex watchers_lock_;
    std::map<std::string, std::shared_ptr<FileChangeWatcher>> watchers_;
    std::mutex callbacks_lock_;
    std::map<std::string, ChangeCallback> callbacks_;
};

}  // namespace k5
