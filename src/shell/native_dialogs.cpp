/*
 * Shows GTK file choosers and yes/no message dialogs over the parent window, or, when test hooks
 * are set, logs each request and answers it from the hooks' answer file instead. Both paths report
 * through the caller's `done` callback: the canned path hands it to run_on_main, while the GTK
 * path moves it into a heap job that the dialog's response handler takes over, frees and calls.
 * The helpers describe and default_title shape a file request for the test log and for the
 * chooser's title.
 */
#include "shell/native_dialogs.hpp"

#include <fstream>
#include <memory>

#include "shell/main_thread.hpp"

namespace k5::shell {

namespace {

// The file request as JSON for the test log; whether it is a save travels separately, as the kind
// "save" or "open" given to canned_answer.
Json describe(const FileDialogRequest& r) {
    Json filters = Json::array();
    for (const auto& f : r.filters) filters.push_back({{"name", f.name}, {"extensions", f.extensions}});
    return {{"multiple", r.multiple},
            {"directory", r.directory},
            {"title", or_null(r.title)},
            {"defaultPath", or_null(r.default_path)},
            {"filters", filters}};
}

// Save wins over the other flags; otherwise directory and multiple choose, e.g. directory with
// multiple gives "Select Folders".
std::string default_title(const FileDialogRequest& r) {
    if (r.save) return "Save File";
    return r.directory ? (r.multiple ? "Select Folders" : "Select Folder") : (r.multiple ? "Open Files" : "Open File");
}

struct FileDialogJob {
    GtkFileChooserNative* chooser;
    std::function<void(std::vector<std::string>)> done;
};

}  // namespace

// Appends the request to the log, then rereads the whole answer file on every call, so a test may
// change answers between dialogs. A missing or unparsable file gives a discarded value, which is
// not an object, so the answer is null.
Json NativeDialogs::canned_answer(const std::string& kind, const Json& request) const {
    append_line(hooks_->dialog_requests(), json_text(Json{{"kind", kind}, {"options", request}}));
    std::ifstream in(hooks_->dialog_answers());
    Json answers = Json::parse(in, nullptr, false);
    if (answers.is_object() && answers.contains(kind)) return answers[kind];
    return nullptr;
}

void NativeDialogs::pick_files(const FileDialogRequest& request, std::function<void(std::vector<std::string>)> done) {
    // A string answer gives one path, an array its string elements, anything else an empty list,
    // which the caller sees as a cancel.
    if (hooks_) {
        Json answer = canned_answer(request.save ? "save" : "open", describe(request));
        std::vector<std::string> paths;
        if (answer.is_string()) paths.push_back(answer.get<std::string>());
        if (answer.is_array())
            for (const auto& p : answer)
                if (p.is_string()) paths.push_back(p.get<std::string>());
        run_on_main([done = std::move(done), paths = std::move(paths)] { done(paths); });
        return;
    }
    // Save takes precedence over directory, matching default_title.
    GtkFileChooserAction action = request.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                      : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = request.title.value_or(default_title(request));
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent_, action, request.save ? "_Save" : "_Open", "_Cancel");
    auto* fc = GTK_FILE_CHOOSER(chooser);
    // Multiple selection is never turned on for a save.
    gtk_file_chooser_set_select_multiple(fc, request.multiple && !request.save);
    if (request.save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    if (request.default_path) {
        const std::string& p = *request.default_path;
        // For a save, a bare name such as "key.pem" only fills the name field; an existing
        // directory becomes the current folder; any other path is selected as a file, and a save
        // also puts its basename into the name field.
        if (request.save && p.find('/') == std::string::npos) {
            gtk_file_chooser_set_current_name(fc, p.c_str());
        } else if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(fc, p.c_str());
        } else {
            gtk_file_chooser_set_filename(fc, p.c_str());
            if (request.save) {
                gchar* base = g_path_get_basename(p.c_str());
                gtk_file_chooser_set_current_name(fc, base);
                g_free(base);
            }
        }
    }
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // An empty extension or "*" matches every file; "txt" becomes "*.txt".
            std::string pattern = ext.empty() || ext == "*" ? "*" : "*." + ext;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(fc, filter);
    }
    // The response handler owns the job from here: it wraps it in a unique_ptr and drops the
    // chooser's reference.
    auto* job = new FileDialogJob{chooser, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer data) {
                         std::unique_ptr<FileDialogJob> job(static_cast<FileDialogJob*>(data));
                         std::vector<std::string> paths;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             // GTK returns a newly allocated list whose strings belong to the
                             // caller: each is copied, then freed, then the list itself.
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(job->chooser));
                             for (GSList* it = files; it; it = it->next) {
                                 paths.emplace_back(static_cast<char*>(it->data));
                                 g_free(it->data);
                             }
                             g_slist_free(files);
                         }
                         g_object_unref(job->chooser);
                         // Any response but accept, such as a cancel or a dismissed chooser,
                         // yields an empty list.
                         job->done(std::move(paths));
                     }),
                     job);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void NativeDialogs::confirm(const ConfirmRequest& request, std::function<void(bool)> done) {
    if (hooks_) {
        Json req{{"message", request.message}, {"title", or_null(request.title)}, {"kind", request.kind}};
        Json answer = canned_answer("confirm", req);
        // Only a JSON true answers yes; a missing, null or non-boolean answer counts as no.
        bool yes = answer.is_boolean() && answer.get<bool>();
        run_on_main([done = std::move(done), yes] { done(yes); });
        return;
    }
    // The kind "warning" picks the warning icon, any other kind the question icon. The message
    // goes in as the argument of "%s", so percent signs in it print as they are.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               request.kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_QUESTION,
                               GTK_BUTTONS_YES_NO, "%s", request.message.c_str());
    if (request.title) gtk_window_set_title(GTK_WINDOW(dialog), request.title->c_str());
    auto* job = new std::function<void(bool)>(std::move(done));
    // The dialog is destroyed before `done` runs; only the Yes button gives true, so closing the
    // dialog answers no.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
                         gtk_widget_destroy(GTK_WIDGET(d));
                         (*done)(response == GTK_RESPONSE_YES);
                     }),
                     job);
    gtk_widget_show(dialog);
}

}  // namespace k5::shell
