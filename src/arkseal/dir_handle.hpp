/*
 * Owns a DIR stream so closedir runs when the handle is destroyed.
 */
#pragma once
#include <dirent.h>

#include <memory>

namespace k5::arkseal {

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

}  // namespace k5::arkseal
