#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace k5 {

class LocalShellSession;

// The running local shells by id.
struct LocalShells {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<LocalShellSession>> sessions;
};

}  // namespace k5
