/*
 * Creates a uniquely named empty file in the system temporary folder with mkstemp, closes its
 * descriptor at once and keeps only the path, which the destructor unlinks.
 */
#include "remote/foldersync/staging_file.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/app_error.hpp"
#include "core/os_error.hpp"

namespace k5 {

StagingFile::StagingFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "k5-staging-XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw AppError::ssh("Failed to create local file: " + os_error_text(errno));
    ::close(fd);
    path = tmpl;
}

StagingFile::~StagingFile() { ::unlink(path.c_str()); }

}  // namespace k5
