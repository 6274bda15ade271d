/*
 * Copies a file or a whole tree from one SFTP client to another through this process.
 * copy_file_between first asks the source for the file's size. It then runs read_stream on a
 * jthread that pushes into a BytePipe, while write_stream on the calling thread pulls from it.
 * write_stream is given start_reader as its seek, so the reader starts at whatever offset the
 * destination resumes from. copy_tree_between first walks the source with plan_tree, then makes
 * every folder parents first, then copies the files one after another with progress summed over
 * the tree.
 */
#include "remote/sftp/server_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/app_error.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {

// The bytes between the reading thread and the writer: the reader waits while it is full, the writer
// while it is empty; either side giving up wakes the other.
class BytePipe {
public:
    void push(const std::uint8_t* p, std::size_t n) {
        std::unique_lock lock(lock_);
        // A push goes through only once the held bytes plus this chunk fit under
        // kServerCopyBuffer, or once the writer has closed. On a closed pipe it throws
        // TransferCancelled, which ends read_stream on the reader thread and is caught there.
        room_.wait(lock, [&] { return held_ + n <= kServerCopyBuffer || closed_; });
        if (closed_) throw TransferCancelled();
        chunks_.emplace_back(p, p + n);
        held_ += n;
        data_.notify_one();
    }
    // Up to `cap` bytes; 0 at the end. Rethrows the reader's failure.
    std::size_t pull(std::uint8_t* out, std::size_t cap) {
        std::unique_lock lock(lock_);
        data_.wait(lock, [&] { return !chunks_.empty() || ended_; });
        // Chunks are drained before any failure is rethrown, so bytes read before the reader
        // failed still reach the writer.
        if (chunks_.empty()) {
            if (failure_) std::rethrow_exception(failure_);
            return 0;
        }
        std::size_t n = 0;
        while (n < cap && !chunks_.empty()) {
            auto& front = chunks_.front();
            // offset_ is how far earlier pulls got into the front chunk. With chunks of 10 and 5
            // bytes and cap 12, the pull takes all 10 and pops that chunk, then 2 of the 5,
            // leaving offset_ at 2.
            std::size_t take = std::min(cap - n, front.size() - offset_);
            std::memcpy(out + n, front.data() + offset_, take);
            n += take;
            offset_ += take;
            if (offset_ == front.size()) chunks_.pop_front(), offset_ = 0;
        }
        held_ -= n;
        room_.notify_one();
        return n;
    }
    void end(std::exception_ptr failure) {
        std::lock_guard lock(lock_);
        ended_ = true;
        failure_ = std::move(failure);
        data_.notify_all();
    }
    // The writer is done, whatever the reader still has.
    void close() {
        std::lock_guard lock(lock_);
        closed_ = true;
        room_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable room_, data_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t offset_ = 0;
    std::size_t held_ = 0;
    bool ended_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
};

// For example, "a/" and "a" both give "a/b" with name "b", and an empty dir gives just "b".
std::string child(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

struct TreeFile {
    std::string from, to;
    std::uint64_t size = 0;
};

// Depth first: the folders to make (parents first) and the files to copy.
void plan_tree(SftpClient& from, const std::string& from_dir, const std::string& to_dir, int depth,
               std::vector<std::string>& folders, std::vector<TreeFile>& files, std::vector<SkippedEntry>& skipped) {
    // Depth is 0 at the starting folder, so kMaxDepth nested levels pass and one more throws.
    if (depth > kMaxDepth)
        throw AppError::ssh("Directory tree too deep: more than " + std::to_string(kMaxDepth) + " levels at " +
                            from_dir);
    // Each folder is pushed before its children are walked, so folders lists parents before their
    // subfolders.
    folders.push_back(to_dir);
    for (const auto& e : from.list_dir_typed(from_dir)) {
        const std::string& name = e.entry.name;
        std::string path = child(from_dir, name);
        if (name.find('/') != std::string::npos || has_line_break(name))
            skipped.push_back({path, "the name cannot be copied"});
        else if (e.link)
            skipped.push_back({path, "a link is not followed"});
        else if (S_ISDIR(e.type))
            plan_tree(from, path, child(to_dir, name), depth + 1, folders, files, skipped);
        else if (S_ISREG(e.type))
            files.push_back({path, child(to_dir, name), e.entry.size});
        else
            skipped.push_back({path, "not a regular file"});
    }
}

}  // namespace

void copy_file_between(SftpClient& from, const std::string& from_path, SftpClient& to, const std::string& to_path,
                       const TransferControl& options) {
    // The size first, for the resume point and the progress; the reader starts once the writer knows where.
    auto size = from.file_size(from_path);
    if (!size) throw AppError::ssh("Failed to open remote file: No such file: " + from_path);
    BytePipe pipe;
    std::stop_source reader_stop;
    // If options.stop is already requested, the callback runs at once; forwarding ends when
    // forward is destroyed.
    std::stop_callback forward(options.stop, [&] { reader_stop.request_stop(); });
    // reader is declared after pipe and reader_stop, so its destructor joins the thread before
    // they are destroyed.
    std::jthread reader;
    auto start_reader = [&](std::uint64_t offset) {
        reader = std::jthread([&, offset] {
            try {
                // The reader gets only the forwarded stop: progress and resume are handled on the
                // write side.
                from.read_stream(from_path, offset, TransferControl{{}, reader_stop.get_token()},
                                 [&](const std::uint8_t* p, std::size_t n) { pipe.push(p, n); });
                pipe.end(nullptr);
            } catch (...) {
                pipe.end(std::current_exception());
            }
        });
    };
    try {
        to.write_stream(to_path, *size, options, start_reader,
                        [&](std::uint8_t* out, std::size_t cap) { return pipe.pull(out, cap); });
    } catch (const AppError& e) {
        // Stopping the reader and closing the pipe wakes a reader blocked in push, so the join in
        // reader's destructor can finish.
        reader_stop.request_stop();
        pipe.close();
        // In a folder of many files, which one failed is what the user needs to know.
        throw AppError(e.kind(), "Failed to copy " + from_path + " to " + to_path + ": " + e.detail());
    } catch (...) {
        reader_stop.request_stop();
        pipe.close();
        throw;
    }
    // The pipe is closed on success too, so a reader still waiting in push is released before the
    // join.
    pipe.close();
}

std::vector<SkippedEntry> copy_tree_between(SftpClient& from, const std::string& from_dir, SftpClient& to,
                                            const std::string& to_dir, const TransferControl& options) {
    std::vector<std::string> folders;
    std::vector<TreeFile> files;
    std::vector<SkippedEntry> skipped;
    plan_tree(from, from_dir, to_dir, 0, folders, files, skipped);
    for (const auto& folder : folders) {
        // The stop is checked before each folder, so a cancel here leaves the folders made so far.
        if (options.stop.stop_requested()) throw TransferCancelled();
        to.make_directory(folder);
    }
    std::uint64_t total = 0, before = 0;
    for (const auto& f : files) total += f.size;
    if (options.progress) options.progress(0, total);
    for (const auto& f : files) {
        // Each file's progress adds the planned sizes of the files already copied. With files of
        // 100 and 50 bytes, 20 bytes into the second reports 120 of 150.
        TransferControl each{{}, options.stop, options.resume, options.pausing};
        if (options.progress)
            each.progress = [&](std::uint64_t done, std::uint64_t) { options.progress(before + done, total); };
        copy_file_between(from, f.from, to, f.to, each);
        before += f.size;
    }
    return skipped;
}

}  // namespace k5
