// The custom editor command: split into words and given a hostile path. Besides never crashing, the path
// must reach the program only as data: whole in some argument, never inside the text of a shell script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/app_error.hpp"
#include "local/editor_template.hpp"
#include "local/shell_words.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string kPath = "/tmp/S_$(touch pwned)'`x`\"\n";
    auto words = k5::split_shell_words(std::string(reinterpret_cast<const char*>(data), size));
    if (!words || words->empty()) return 0;
    try {
        auto argv = k5::place_file_in_command(*words, kPath);
        if (argv.size() < words->size()) std::abort();
        for (const auto& arg : argv) {
            // The path may stand in an argument only as itself or beside plain text, never with quotes or
            // other syntax a shell would read around it.
            if (arg.find(kPath) == std::string::npos) continue;
            std::string rest = arg;
            for (std::size_t at; (at = rest.find(kPath)) != std::string::npos;) rest.erase(at, kPath.size());
            if (rest.find_first_of(" \t\n;&|()<>$`'\"\\") != std::string::npos) std::abort();
        }
    } catch (const k5::PlainError&) {
    }
    return 0;
}
