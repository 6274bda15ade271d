#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k5 {

// What a `rz -vv` or `sz -vv` says on its standard error, line by line (it ends its progress lines with a
// carriage return): the file it begins and how far it is.
struct LrzszLine {
    std::optional<std::string> file;           // "Receiving: NAME", "Sending: NAME"
    std::optional<std::uint64_t> done, total;  // "Bytes received: 1024/3000000", "Bytes Sent: ..."
};

LrzszLine read_lrzsz_line(std::string_view line);

// Cuts the standard error stream into lines; a line longer than a bound is cut there.
class LrzszLines {
public:
    // Calls `each(line)` for every line that `bytes` completes.
    template <class Each>
    void feed(std::string_view bytes, Each&& each) {
        for (char c : bytes) {
            if (c == '\r' || c == '\n' || pending_.size() >= kMaxLine) {
                if (!pending_.empty()) each(std::string_view(pending_));
                if (!pending_.empty() && !read_lrzsz_line(pending_).done) last_words_ = pending_;
                pending_.clear();
                if (c == '\r' || c == '\n') continue;
            }
            pending_.push_back(c);
        }
    }
    // The last line that was no progress report: why a failed child gave up.
    const std::string& last_words() const { return last_words_; }

private:
    static constexpr std::size_t kMaxLine = 4096;
    std::string pending_;
    std::string last_words_;
};

}  // namespace k5
