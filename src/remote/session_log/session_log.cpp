/*
 * Writes one terminal session to a log file that it creates exclusively and owns. Output passes
 * through ScreenLines (unless raw) into finished lines, gets optional time stamps, and is appended
 * to the open descriptor, which is rotated first when max_bytes would be passed. Until create has
 * run, output is held in memory and written out by shown, or once the hold passes kHeldBytes.
 * write, shown and path take the same mutex; after a system_error, failed_ makes further output be
 * ignored.
 */
#include "remote/session_log/session_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/file_io.hpp"

namespace k5 {

namespace {

std::string local_time(std::time_t when, const char* format) {
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char buf[32];
    // strftime returns 0 when the text does not fit the 32 bytes, giving an empty string.
    return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}

std::string plain_part(const std::string& text) {
    std::string out;
    // Each '/', control byte and DEL becomes '_', so no field can add a directory level; bytes
    // from 0x80 up are kept.
    for (char c : text) out.push_back(c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c);
    return out;
}

// A new file of ours; EEXIST when the name is taken.
int create_file(const std::filesystem::path& path) {
    // O_EXCL with O_NOFOLLOW refuses any existing name, a symbolic link included, and O_APPEND
    // puts every write at the end.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0) return -1;
    // fchmod sets 0600 whatever the umask; errno is saved across close so the caller sees the
    // fchmod error.
    if (::fchmod(fd, 0600) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

constexpr int kMaxNameTries = 1000;

}  // namespace

std::string log_file_name(const std::string& name_template, const LogNameFields& fields) {
    const std::pair<const char*, std::string> keys[] = {{"{server}", fields.server},
                                                        {"{host}", fields.host},
                                                        {"{user}", fields.user},
                                                        {"{date}", local_time(fields.when, "%Y-%m-%d")},
                                                        {"{time}", local_time(fields.when, "%H-%M-%S")}};
    std::string out;
    // At each position the first key that matches is replaced and the scan jumps past it, so
    // inserted values are never scanned again: "{host}.log" with host "a" gives "a.log".
    for (std::size_t i = 0; i < name_template.size();) {
        bool matched = false;
        for (const auto& [key, value] : keys) {
            if (name_template.compare(i, std::char_traits<char>::length(key), key) != 0) continue;
            out += value;
            i += std::char_traits<char>::length(key);
            matched = true;
            break;
        }
        if (!matched) out.push_back(name_template[i++]);
    }
    out = plain_part(out);
    // "..", "." and hidden names all become plain: ".." turns into "_..".
    if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
    return out.substr(0, 200);
}

SessionLog::SessionLog(SessionLogOptions options, const LogNameFields& fields, Clock clock)
    : options_(std::move(options)), clock_(std::move(clock)), name_(log_file_name(options_.name_template, fields)) {
    make_private_directory(options_.folder);
    // With wait_for_terminal no file exists yet, so path() stays empty and output is held.
    if (!options_.wait_for_terminal) create();
}

SessionLog::~SessionLog() {
    // The line the session ended on (its last prompt, as a rule).
    if (!fd_ || failed_ || options_.raw || !lines_.pending()) return;
    try {
        append(stamped(lines_.take_rest(), line_began_.value_or(clock_())));
    } catch (const std::system_error&) {
    }
}

void SessionLog::create() {
    // Tries name, name-2 up to name-1000; only EEXIST moves on to the next name, and any other
    // error is thrown at once.
    for (int n = 1; n <= kMaxNameTries; ++n) {
        auto candidate = options_.folder / (n == 1 ? name_ : name_ + "-" + std::to_string(n));
        int fd = create_file(candidate);
        if (fd >= 0) {
            path_ = candidate;
            fd_.emplace(fd);
            return;
        }
        if (errno != EEXIST) throw std::system_error(errno, std::generic_category());
    }
    throw std::system_error(EEXIST, std::generic_category());
}

std::filesystem::path SessionLog::path() const {
    std::lock_guard guard(lock_);
    return path_;
}

void SessionLog::rotate() {
    // name.{keep} goes, every other moves up one, the current file becomes name.1.
    auto numbered = [&](unsigned k) {
        auto p = path_;
        p += "." + std::to_string(k);
        return p;
    };
    ::unlink(numbered(options_.keep).c_str());
    for (unsigned k = options_.keep; k > 1; --k) ::rename(numbered(k - 1).c_str(), numbered(k).c_str());
    fd_.reset();
    // With keep 0 the full file is deleted instead of kept.
    if (options_.keep == 0 ? ::unlink(path_.c_str()) != 0 : ::rename(path_.c_str(), numbered(1).c_str()) != 0)
        throw std::system_error(errno, std::generic_category());
    int fd = create_file(path_);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    fd_.emplace(fd);
    size_ = 0;
}

void SessionLog::append(const std::string& text) {
    if (text.empty()) return;
    // size_ > 0 keeps a text bigger than max_bytes from rotating an empty file; with max 1000,
    // size 900 and 200 new bytes, the file rotates first.
    if (options_.max_bytes > 0 && size_ > 0 && size_ + text.size() > options_.max_bytes) rotate();
    std::size_t off = 0;
    while (off < text.size()) {
        // Loops over short writes and retries on EINTR.
        ssize_t n = ::write(fd_->get(), text.data() + off, text.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        off += static_cast<std::size_t>(n);
    }
    size_ += text.size();
}

// Every line of `text` with the time stamp of when it began: the first one's is `line_began`.
std::string SessionLog::stamped(const std::string& text, std::time_t line_began) {
    // at_line_start_ lasts across calls, so a line that arrives in several writes is stamped once;
    // each later line takes the clock as its line feed is passed.
    if (!options_.timestamps) return text;
    std::string out;
    std::time_t when = line_began;
    for (char c : text) {
        if (at_line_start_) out += "[" + local_time(when, "%Y-%m-%d %H:%M:%S") + "] ";
        out.push_back(c);
        at_line_start_ = c == '\n';
        if (at_line_start_) when = clock_();
    }
    return out;
}

void SessionLog::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard guard(lock_);
    if (failed_) return;
    std::string text;
    std::time_t began = clock_();
    if (options_.raw) {
        text.assign(bytes.begin(), bytes.end());
    } else {
        // A plain line is stamped with when its first bytes came; after feeding, no part line left
        // clears that time, and a new part line (after a finished one, or the first) starts it
        // now.
        began = line_began_.value_or(began);
        lines_.feed(bytes, text);
        const bool ended_one = !text.empty();
        if (!lines_.pending())
            line_began_.reset();
        else if (ended_one || !line_began_)
            line_began_ = clock_();
    }
    text = stamped(text, began);
    try {
        if (fd_) return append(text);
        held_ += text;
        if (held_.size() > kHeldBytes) {
            // Past kHeldBytes the file is made even without shown, and the held text goes out
            // first.
            create();  // that much output is a terminal's, shown or not
            append(std::exchange(held_, {}));
        }
    } catch (const std::system_error&) {
        failed_ = true;
    }
}

void SessionLog::shown(int cols) {
    std::lock_guard guard(lock_);
    lines_.set_width(cols);
    // The width changes even for an open file; once fd_ is set, a later call only changes the
    // width.
    if (fd_ || failed_) return;
    try {
        create();
        append(std::exchange(held_, {}));
    } catch (const std::system_error&) {
        failed_ = true;
    }
}

std::shared_ptr<SessionLog> open_session_log(const std::optional<SessionLogSetting>& setting,
                                             const LogNameFields& fields, bool wait_for_terminal) {
    // No log when the setting is missing or disabled; the log then uses the default clock.
    if (!setting || !setting->enabled) return nullptr;
    SessionLogOptions options{setting->folder,    setting->name_template, setting->raw,     setting->timestamps,
                              setting->max_bytes, setting->keep_files,    wait_for_terminal};
    return std::make_shared<SessionLog>(std::move(options), fields);
}

}  // namespace k5
