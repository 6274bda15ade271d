/*
 * Tests log_out and log_err by pointing the process's own stdout or stderr descriptor at a
 * temporary file and reading back what was written. CapturedFd redirects in its constructor and
 * undoes it in restore, which text and the destructor both call, so the text can be read before
 * the scope ends. One test checks that each call writes one newline-ended line to its own stream.
 * The other has eight threads write long lines at once and checks every line arrives whole and in
 * its thread's order.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace k5 {
namespace {

// Points one standard stream's descriptor at a temporary file while alive, then puts it back.
class CapturedFd {
public:
    // The original descriptor is kept as a dup in saved_ for restore; the mkstemp descriptor is
    // closed once dup2 has made fd_ point at the same file.
    CapturedFd(std::FILE* stream) : stream_(stream), fd_(fileno(stream)) {
        char name[] = "/tmp/k5-log-XXXXXX";
        int file = ::mkstemp(name);
        path_ = name;
        // Flushing first keeps output already buffered for the real stream out of the capture
        // file.
        std::fflush(stream_);
        saved_ = ::dup(fd_);
        ::dup2(file, fd_);
        ::close(file);
    }
    // The stream is put back before its temporary file is removed.
    ~CapturedFd() {
        restore();
        ::unlink(path_.c_str());
    }
    // Restoring first flushes the stream, so everything written so far is in the file before it is
    // read; later writes go to the real stream.
    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    void restore() {
        // A saved_ of -1 marks the descriptor as already restored, so the second call (text, then
        // the destructor) does nothing.
        if (saved_ < 0) return;
        std::fflush(stream_);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* stream_;
    int fd_;
    int saved_ = -1;
    std::string path_;
};

// getline drops each newline, so a final newline adds no empty last line, while an empty line in
// the middle is kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Log, EachStreamGetsItsOwnLines) {
    struct Case {
        std::FILE* stream;
        void (*write)(std::string_view);
        const char* name;
    };
    for (const Case& c : {Case{stdout, log_out, "log_out"}, Case{stderr, log_err, "log_err"}}) {
        SCOPED_TRACE(c.name);
        CapturedFd captured(c.stream);
        c.write("⚠️ first line");
        c.write("");
        // An embedded newline is written as is, so this one call shows up as two rows of output.
        c.write("two\nrows");
        EXPECT_EQ(captured.text(), "⚠️ first line\n\ntwo\nrows\n");
    }
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 8, kLines = 2000;
    CapturedFd captured(stdout);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long lines, so a line written in pieces would show up as a broken one.
            const std::string body(300 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) log_out(std::to_string(t) + ":" + std::to_string(i) + ":" + body);
        });
    }
    for (auto& th : threads) th.join();
    auto lines = lines_of(captured.text());

    // Exactly 8 × 2000 = 16000 lines; a torn or merged line would change the count or fail one of
    // the checks below.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::map<int, int> next;  // each thread's lines arrive whole and in its own order
    for (const auto& line : lines) {
        // a is the first colon and b the second; the body holds no colon, so on a whole line b is
        // always found.
        auto a = line.find(':'), b = line.find(':', a + 1);
        ASSERT_NE(b, std::string::npos) << line.substr(0, 80);
        int t = std::stoi(line.substr(0, a)), i = std::stoi(line.substr(a + 1, b - a - 1));
        ASSERT_EQ(line.substr(b + 1), std::string(300 + t * 37, static_cast<char>('a' + t))) << line.substr(0, 80);
        // next[t] starts at 0 through the map's default, so each thread's indices must arrive as
        // 0, 1, 2 and so on, with no gap.
        ASSERT_EQ(i, next[t]++);
    }
}

}  // namespace
}  // namespace k5
