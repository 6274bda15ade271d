#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/secret.hpp"

namespace k5::arkseal {

struct EncryptOptions {
    std::vector<std::string> paths;     // files, folders or glob patterns, in order
    std::optional<std::string> output;  // an existing folder receives "{root_name}.enc.k5"
    bool no_compress = false;
};

// Seals the inputs into one container and answers its 60-character recovery key. The container is
// written under a temporary name beside the output path and renamed into place only when complete, and
// an output that is one of the inputs or lies inside one is refused, so sealing never destroys a file.
SecretText encrypt_container(const EncryptOptions& options);

}  // namespace k5::arkseal
