/*
 * Routes each "shell:" call from the page through one static table of handlers keyed by the full
 * call name, and refuses any name not in it with "<name> not allowed". Each handler reads its
 * arguments through CommandArgs, drives the window, the dialogs, the opener or the GTK clipboard,
 * and answers through the ShellReply. An exception thrown by a handler is caught in call() and
 * becomes a failed reply carrying failure_text of that exception. Paths chosen in file dialogs are
 * added to picked_, and the write_text_file handler passes picked_ to write_picked_text_file.
 * Launch addresses wait in launch_targets_ and are handed out oldest first, each once.
 */
#include "shell/shell_operations.hpp"

#include <gtk/gtk.h>

#include <map>

#include "core/app_error.hpp"
#include "core/command_args.hpp"

namespace k5::shell {

namespace {

using Handler = std::function<void(ShellOperations&, const std::string& name, const Json& args, ShellReply&)>;

// No "filters" key gives an empty list. Any other shape throws PlainError naming the command, and
// "extensions" may be left out, giving a filter with no extensions. For example,
// [{"name":"Text","extensions":["txt"]}] yields one filter named Text with extensions {"txt"}.
std::vector<DialogFilter> decode_filters(const CommandArgs& a) {
    std::vector<DialogFilter> out;
    auto filters = a.optional<Json>("filters");
    if (!filters) return out;
    auto bad = [&] {
        throw PlainError("invalid args `filters` for command `" + a.command() +
                         "`: expected a list of {name, extensions} records");
    };
    if (!filters->is_array()) bad();
    for (const auto& f : *filters) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) bad();
        DialogFilter filter{f["name"].get<std::string>(), {}};
        if (f.contains("extensions")) {
            if (!f["extensions"].is_array()) bad();
            for (const auto& e : f["extensions"]) {
                if (!e.is_string()) bad();
                filter.extensions.push_back(e.get<std::string>());
            }
        }
        out.push_back(std::move(filter));
    }
    return out;
}

}  // namespace

// Every argument is decoded before pick_files, so a bad argument throws while `reply` is still
// whole and call() can still answer with the error.
void ShellOperations::file_dialog(const std::string& name, const Json& args, bool save, ShellReply& reply) {
    CommandArgs a(name, args);
    FileDialogRequest req;
    req.save = save;
    req.title = a.optional<std::string>("title");
    req.default_path = a.optional<std::string>("defaultPath");
    req.filters = decode_filters(a);
    // A save dialog keeps `multiple` and `directory` false whatever the page sends.
    if (!save) {
        req.multiple = a.optional<bool>("multiple").value_or(false);
        req.directory = a.optional<bool>("directory").value_or(false);
    }
    // Arguments are checked before the reply moves into the dialog's answer.
    dialogs_.pick_files(req, [this, req, reply = std::move(reply)](std::vector<std::string> paths) {
        // Whatever the user picks becomes writable for the rest of the run, and nothing else.
        for (const auto& p : paths) picked_.add(p);
        // A cancel (no paths) answers null. With `multiple` the answer is the array; otherwise it
        // is the first path alone, so {"/a","/b"} without `multiple` answers "/a". `req` is
        // captured by copy so `multiple` is still known when the dialog answers.
        if (paths.empty()) return reply(true, nullptr);
        if (req.multiple) return reply(true, Json(paths));
        reply(true, Json(paths.front()));
    });
}

namespace {

// On Wayland the clipboard belongs to a seat; GTK crashes on one asked for without it (a compositor with
// no keyboard or pointer, such as a headless one).
bool has_clipboard(ShellReply& reply) {
    // When there is no seat, the failure reply has already been sent here, so callers only return.
    if (gdk_display_get_default_seat(gdk_display_get_default())) return true;
    reply(false, "No clipboard: the display has no seat (no keyboard or pointer)");
    return false;
}

// The clipboard, or the primary selection (what was last selected, pasted with the middle button).
template <GdkAtom (*Selection)()>
void write_clipboard(ShellOperations&, const std::string& name, const Json& args, ShellReply& reply) {
    // The text is read before the seat check, so a missing "text" throws to call() and is reported
    // as an argument error, not as a missing clipboard.
    std::string text = CommandArgs(name, args).required<std::string>("text");
    if (!has_clipboard(reply)) return;
    // The length is the string's byte count, so the whole std::string is set.
    gtk_clipboard_set_text(gtk_clipboard_get(Selection()), text.c_str(), static_cast<gint>(text.size()));
    reply(true, nullptr);
}

// Answered once the selection's owner has handed the text over.
template <GdkAtom (*Selection)()>
void read_clipboard(ShellOperations&, const std::string&, const Json&, ShellReply& reply) {
    if (!has_clipboard(reply)) return;
    gtk_clipboard_request_text(
        gtk_clipboard_get(Selection()),
        [](GtkClipboard*, const gchar* text, gpointer data) {
            // The reply lives on the heap because GTK answers after read_clipboard has returned.
            // The unique_ptr frees it once it has answered. A null text, meaning the selection
            // held no text, is answered as JSON null.
            std::unique_ptr<ShellReply> owned(static_cast<ShellReply*>(data));
            (*owned)(true, text ? Json(text) : Json(nullptr));
        },
        new ShellReply(std::move(reply)));
}

// The clipboard templates take a function that returns the atom. These two choose the clipboard or
// the primary selection.
GdkAtom clipboard_atom() { return GDK_SELECTION_CLIPBOARD; }
GdkAtom primary_atom() { return GDK_SELECTION_PRIMARY; }

}  // namespace

void ShellOperations::add_launch_target(std::string address) {
    // While the profile is locked they wait; a few are plenty, a flood from the bus is not kept.
    constexpr std::size_t kMostWaiting = 16;
    // Once 16 addresses wait, any further address is dropped. The ones already queued stay.
    if (launch_targets_.size() < kMostWaiting) launch_targets_.push_back(std::move(address));
}

void ShellOperations::call(const std::string& name, const Json& args, ShellReply reply) {
    // A window operation answered once it is done.
    auto window_op = [](void (WindowControl::*op)()) -> Handler {
        return [op](ShellOperations& s, auto&, auto&, ShellReply& r) {
            (s.window_.*op)();
            r(true, nullptr);
        };
    };
    // The table is built once, on the first call, and is shared by every instance. Its handlers
    // keep no state and get the instance as their first argument.
    static const std::map<std::string, Handler> kHandlers = {
        {"shell:window.close",
         [](ShellOperations& s, auto&, auto&, ShellReply& r) {
             // The answer is sent before close() runs.
             r(true, nullptr);
             s.window_.close();
         }},
        {"shell:window.minimize", window_op(&WindowControl::minimize)},
        {"shell:window.maximize", window_op(&WindowControl::maximize)},
        {"shell:window.unmaximize", window_op(&WindowControl::unmaximize)},
        {"shell:window.toggle_maximize", window_op(&WindowControl::toggle_maximize)},
        {"shell:window.internal_toggle_maximize", window_op(&WindowControl::toggle_maximize)},
        {"shell:window.is_maximized",
         [](ShellOperations& s, auto&, auto&, ShellReply& r) { r(true, s.window_.is_maximized()); }},
        {"shell:window.start_dragging", window_op(&WindowControl::start_dragging)},
        {"shell:window.guard_close",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) {
             // A missing or non-bool "guarded" throws from required() before guard_close runs, and
             // call() turns that into a failed reply.
             s.window_.guard_close(CommandArgs(n, a).required<bool>("guarded"));
             r(true, nullptr);
         }},
        {"shell:dialog.open",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) { s.file_dialog(n, a, false, r); }},
        {"shell:dialog.save",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) { s.file_dialog(n, a, true, r); }},
        {"shell:dialog.confirm",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) {
             CommandArgs args(n, a);
             // "message" is required; "title" may be absent; "kind" defaults to "info".
             ConfirmRequest req{args.required<std::string>("message"), args.optional<std::string>("title"),
                                args.optional<std::string>("kind").value_or("info")};
             // The reply moves into the dialog's callback, which answers with the user's yes or no
             // as a JSON bool.
             s.dialogs_.confirm(req, [r = std::move(r)](bool yes) { r(true, yes); });
         }},
        {"shell:fs.write_text_file",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) {
             CommandArgs args(n, a);
             // The handler answers ok only if write_picked_text_file returns. Anything it throws
             // reaches call() as a failed reply.
             write_picked_text_file(s.picked_, args.required<std::string>("path"),
                                    args.required<std::string>("contents"));
             r(true, nullptr);
         }},
        {"shell:opener.open_url",
         [](ShellOperations& s, auto& n, auto& a, ShellReply& r) {
             s.opener_.open(CommandArgs(n, a).required<std::string>("url"));
             r(true, nullptr);
         }},
        // The oldest address not yet taken, once: a reload does not connect again.
        {"shell:app.take_launch_target",
         [](ShellOperations& s, auto&, auto&, ShellReply& r) {
             if (s.launch_targets_.empty()) return r(true, nullptr);
             // The front address is copied into the answer before pop_front, so each queued
             // address is answered once, oldest first.
             r(true, Json(s.launch_targets_.front()));
             s.launch_targets_.pop_front();
         }},
        {"shell:clipboard.write_text", write_clipboard<clipboard_atom>},
        {"shell:clipboard.read_text", read_clipboard<clipboard_atom>},
        {"shell:clipboard.write_primary", write_clipboard<primary_atom>},
        {"shell:clipboard.read_primary", read_clipboard<primary_atom>},
    };
    auto it = kHandlers.find(name);
    // Names outside the table fail with the name followed by " not allowed".
    if (it == kHandlers.end()) return reply(false, Json(name + " not allowed"));
    try {
        // Handlers get `reply` by reference. The dialog and clipboard-read handlers move it into a
        // callback and answer later.
        it->second(*this, name, args, reply);
    } catch (...) {
        // Catches anything a handler throws and answers false with failure_text of that exception.
        reply(false, Json(failure_text(std::current_exception())));
    }
}

}  // namespace k5::shell
