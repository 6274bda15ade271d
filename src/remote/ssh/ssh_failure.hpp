#pragma once
#include <stdexcept>

namespace k5 {

// A failed step of an SSH connection. what() is the detail only; callers put it under their own text
// ("Failed to connect: {}", "Authentication failed: {}", ...).
class SshFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace k5
