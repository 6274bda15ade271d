#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5 {

// A local `rz` or `sz` with its standard streams on pipes (its input on a socket: write it with send() and
// MSG_NOSIGNAL). The ends here are close-on-exec; `input` is non-blocking (the output task must never hang on a child
// that stopped reading). Killed and reaped when it goes, unless wait() reaped it already.
class LrzszChild {
public:
    // Starts argv[0] (found through PATH) in `folder`. Throws std::system_error when it cannot be started.
    LrzszChild(const std::vector<std::string>& argv, const std::filesystem::path& folder);
    ~LrzszChild();
    LrzszChild(const LrzszChild&) = delete;
    LrzszChild& operator=(const LrzszChild&) = delete;

    int input() const { return input_.get(); }
    int output() const { return output_.get(); }
    int errors() const { return errors_.get(); }
    void close_input() { input_.reset(); }
    void kill();
    // Waits for the child's end; true when it exited with status 0.
    bool wait();

    struct Started {
        pid_t pid;
        UniqueFd input, output, errors;
    };

private:
    explicit LrzszChild(Started started);

    pid_t pid_ = -1;
    UniqueFd input_, output_, errors_;
};

}  // namespace k5
