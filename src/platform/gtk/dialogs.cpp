/*
 * Shows GTK message and file dialogs without blocking: each call builds its dialog, moves the
 * caller's callback to the heap as the signal's data, and returns at once. The response handler
 * takes that callback back into a unique_ptr, tears the dialog down, then calls the callback with
 * the outcome, so it is freed as it runs.
 */
#include "platform/gtk/backend.h"

namespace gtk {

namespace {

GtkMessageType message_type(fw::MessageLevel level)
{
    switch (level) {
    case fw::MessageLevel::Warning:
        return GTK_MESSAGE_WARNING;
    case fw::MessageLevel::Error:
        return GTK_MESSAGE_ERROR;
    case fw::MessageLevel::Info:
        break;
    }
    // Info, and any level the switch does not list, shows as an information message.
    return GTK_MESSAGE_INFO;
}

GtkFileChooserAction chooser_action(fw::FileDialogOptions::Kind kind)
{
    switch (kind) {
    case fw::FileDialogOptions::Kind::Save:
        return GTK_FILE_CHOOSER_ACTION_SAVE;
    case fw::FileDialogOptions::Kind::Folder:
        return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case fw::FileDialogOptions::Kind::Open:
        break;
    }
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

using MessageDone = std::function<void(bool)>;
using FileDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

void on_message_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<MessageDone> done(static_cast<MessageDone*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*done)(response == GTK_RESPONSE_OK);
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<FileDone> done(static_cast<FileDone*>(data));
    std::optional<std::vector<std::filesystem::path>> result;
    // On any response but accept the result stays empty, which tells the caller nothing was
    // chosen, unlike an accepted dialog whose list is empty.
    if (response == GTK_RESPONSE_ACCEPT) {
        result.emplace();
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item; item = item->next) {
            GCharPtr path(g_file_get_path(G_FILE(item->data)));
            // Files with no local path are skipped, so one of them does not fail the whole choice.
            if (path)
                result->emplace_back(path.get());
        }
        g_slist_free_full(files, g_object_unref);
    }
    // The dialog held its own reference while it was shown.
    g_object_unref(dialog);
    (*done)(std::move(result));
}

std::string pattern_of(std::string const& extension, bool upper)
{
    // An extension "Png" gives "*.png", and with upper set "*.PNG"; the filter adds both.
    std::string pattern = "*.";
    for (char c : extension)
        pattern += upper ? char(g_ascii_toupper(c)) : char(g_ascii_tolower(c));
    return pattern;
}

}

void Backend::message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done)
{
    // The message goes through "%s", so a percent sign in it is shown as written and not read as a
    // format.
    auto* dialog = gtk_message_dialog_new(parent_window(options.parent_label), GTK_DIALOG_MODAL,
        message_type(options.level), GTK_BUTTONS_NONE, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    // The cancel button is added first so OK sits last, and OK is the default response.
    if (options.cancel_label)
        gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label->c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageDone(std::move(done)));
    gtk_widget_show(dialog);
}

void Backend::file_dialog(
    fw::FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
{
    auto* dialog = gtk_file_chooser_native_new(
        options.title.c_str(), parent_window(options.parent_label), chooser_action(options.kind), nullptr, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // Several files can be chosen only in an Open dialog; Save and Folder dialogs always return
    // one.
    gtk_file_chooser_set_select_multiple(
        chooser, options.kind == fw::FileDialogOptions::Kind::Open && options.multiple);
    if (options.kind == fw::FileDialogOptions::Kind::Save)
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (auto const& filter : options.filters) {
        auto* file_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(file_filter, filter.name.c_str());
        for (auto const& extension : filter.extensions) {
            gtk_file_filter_add_pattern(file_filter, pattern_of(extension, false).c_str());
            gtk_file_filter_add_pattern(file_filter, pattern_of(extension, true).c_str());
        }
        gtk_file_chooser_add_filter(chooser, file_filter);
    }
    if (options.default_path) {
        // Errors from the folder check are dropped, so a missing or unreadable path falls through
        // to the other branches.
        std::error_code ignored;
        auto const& path = *options.default_path;
        // A bare name is a file name to offer, never a folder looked up from the working directory.
        if (path.is_absolute() && std::filesystem::is_directory(path, ignored)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (options.kind == fw::FileDialogOptions::Kind::Save) {
            // For a Save path "notes/today.txt" the folder is "notes" and the offered name
            // "today.txt"; a bare name only fills the name.
            if (path.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
        } else {
            // Open and Folder dialogs given anything but an existing absolute folder preselect
            // that path.
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new FileDone(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}
