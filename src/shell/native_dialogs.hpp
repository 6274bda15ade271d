#pragma once
#include <gtk/gtk.h>

#include <optional>

#include "shell/shell_operations.hpp"
#include "shell/test_hooks.hpp"

namespace k5::shell {

// GTK file choosers and yes/no questions over the main window. With test hooks, the answers come from the
// hooks' answer file instead and each request is logged there.
class NativeDialogs : public Dialogs {
public:
    explicit NativeDialogs(std::optional<TestHooks> hooks) : hooks_(std::move(hooks)) {}
    void set_parent(GtkWindow* parent) { parent_ = parent; }

    void pick_files(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) override;
    void confirm(const ConfirmRequest& request, std::function<void(bool)> done) override;

    // The test answer for a kind ("open", "save", "confirm"); null when none is given.
    Json canned_answer(const std::string& kind, const Json& request) const;
    bool canned() const { return hooks_.has_value(); }

private:
    std::optional<TestHooks> hooks_;
    GtkWindow* parent_ = nullptr;
};

}  // namespace k5::shell
