#pragma once
// One window per data folder. The first start owns a name on the session bus; a later start with an ssh://
// address hands it to that window through the name's "open-address" action and ends. Without a session bus
// every start stands alone, as before.
#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gobject_ptr.hpp"

namespace k5::shell {

// An address the program takes from its command line or from a later start: ssh://, of a sane length.
bool is_launch_address(std::string_view text);

// The bus name for the window on `data_dir`: two data folders (tests, other users' homes) never meet.
std::string instance_name(const std::filesystem::path& data_dir);

class SingleInstance {
public:
    // Claims the name, or finds the start that holds it; no data folder, no claim.
    explicit SingleInstance(const std::optional<std::filesystem::path>& data_dir);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another start holds the name and was handed `address`: this one should end.
    bool hand_over(const std::string& address);
    // In the start that holds the name: `opened` gets every address later starts hand over, on the GTK thread.
    void on_address(std::function<void(std::string)> opened);

private:
    static void on_activate(GSimpleAction*, GVariant* parameter, gpointer self);

    GPtr<GApplication> app_;
    std::function<void(std::string)> opened_;
};

}  // namespace k5::shell
