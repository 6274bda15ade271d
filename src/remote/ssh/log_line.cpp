#include "remote/ssh/log_line.hpp"

#include <cstdio>

namespace k5 {

void log_line(const std::string& line) {
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);  // one call, so lines from threads do not interleave
    std::fflush(stdout);
}

}  // namespace k5
