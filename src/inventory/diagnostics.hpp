#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace k5 {

// One diagnostic line, written whole so lines of concurrent commands do not mix.
inline void write_line(std::FILE* to, std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}
inline void out_line(std::string_view line) { write_line(stdout, line); }
inline void err_line(std::string_view line) { write_line(stderr, line); }

}  // namespace k5
