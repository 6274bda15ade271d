/*
 * Keeps sync objects as files in one local folder. list returns the names that pass
 * is_object_name, get reads one up to kMaxObjectBytes, put writes it under a hidden temporary name
 * and links it into place, and remove unlinks it. check prepares the folder and proves it writable
 * through put and remove. Every failure comes out as a backend error naming the path and the
 * system's reason.
 */
#include "sync/folder_backend.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "sync/sealed_object.hpp"

namespace k5::sync {
namespace {

AppError folder_error(const std::string& what, const std::filesystem::path& path, int err) {
    return backend_error(what + " " + path.string() + ": " + os_error_text(err));
}

// write may take fewer bytes than given, so the loop goes on with the rest; EINTR retries without
// advancing.
void write_all(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw folder_error("cannot write", path, errno);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void sync_folder(const std::filesystem::path& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure to open or sync the directory is ignored: the object itself was already synced.
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

std::vector<std::string> FolderBackend::list() {
    std::vector<std::string> out;
    std::error_code ec;
    // increment(ec) rather than ++ so an error ends the walk and is thrown below, not halfway
    // through.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (is_object_name(name)) out.push_back(name);
    }
    if (ec) throw folder_error("cannot list", folder_, ec.value());
    return out;
}

std::vector<std::uint8_t> FolderBackend::get(const std::string& name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder_ / name, ec);
    // An oversized object fails before it is read; an unreadable size is left for read_whole_file
    // to report.
    if (!ec && size > kMaxObjectBytes) throw object_too_large();
    try {
        const auto text = read_whole_file(folder_ / name, kMaxObjectBytes);
        return {text.begin(), text.end()};
    } catch (const FileReadError& e) {
        throw backend_error("cannot read " + (folder_ / name).string() + ": " + e.what());
    }
}

void FolderBackend::put(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto target = folder_ / name;
    const auto temp = folder_ / (".k5tmp-" + name);
    // O_TRUNC drops what a failed earlier put left under the temporary name; O_NOFOLLOW refuses a
    // symbolic link there.
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) throw folder_error("cannot create", temp, errno);
    try {
        write_all(fd.get(), bytes, temp);
        if (::fsync(fd.get()) != 0) throw folder_error("cannot sync", temp, errno);
        // link, unlike rename, fails with EEXIST on a name already present, so that object stays
        // as it was and put still succeeds.
        if (::link(temp.c_str(), target.c_str()) != 0 && errno != EEXIST)
            throw folder_error("cannot link", target, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    ::unlink(temp.c_str());
    sync_folder(folder_);
}

void FolderBackend::remove(const std::string& name) {
    // ENOENT is accepted: removing a name already gone is not an error.
    if (::unlink((folder_ / name).c_str()) != 0 && errno != ENOENT)
        throw folder_error("cannot remove", folder_ / name, errno);
}

void FolderBackend::check() {
    if (folder_.empty() || !folder_.is_absolute()) throw backend_error("the folder must be an absolute path");
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) throw folder_error("cannot create", folder_, errno);
    // A one-byte probe written and removed proves create, write, fsync, link and unlink all work
    // here.
    const std::string probe = ".k5probe-" + new_object_name(ChangeBatch::Kind::changes).substr(4);
    const std::uint8_t byte = 0;
    put(probe, {&byte, 1});
    remove(probe);
}

}  // namespace k5::sync
