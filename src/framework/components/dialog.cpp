/*
 * Provides the dialog commands. "message" shows a message box and resolves with the user's answer.
 * "open" and "save" validate an options object, show a file or folder dialog, and resolve with the
 * chosen path or paths. Each command moves its reply into a shared pointer, and the platform's
 * dialog callback resolves it later. Chosen paths are admitted into the Fs component's scope
 * before the reply is sent. ask and show_message offer the same message dialog to native code,
 * blocking or by callback.
 */
#include "framework/components/dialog.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/components/fs.h"
#include "framework/page_scripts.h"
#include "framework/platform.h"

#include <future>
#include <memory>

namespace fw {

namespace {

using Paths = std::optional<std::vector<std::filesystem::path>>;

// An absent key or null gives an empty optional, and a value of any other type is an error. For
// example, {"multiple":true} gives true, {} gives empty, and {"multiple":1} fails.
Result<std::optional<bool>> optional_flag(Json const& options, char const* key)
{
    auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return std::optional<bool> {};
    if (!it->is_boolean())
        return error(invalid_type(*it, "a boolean"));
    return std::optional<bool>(it->get<bool>());
}

Result<std::optional<std::string>> optional_string(Json const& options, char const* key)
{
    auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return std::optional<std::string> {};
    if (!it->is_string())
        return error(invalid_type(*it, "a string"));
    return std::optional<std::string>(it->get<std::string>());
}

// Absent or null gives no filters. Each item must be an object with a string "name" and an array
// of string "extensions". The first bad item fails the whole list.
Result<std::vector<FileFilter>> read_filters(Json const& options)
{
    std::vector<FileFilter> filters;
    auto it = options.find("filters");
    if (it == options.end() || it->is_null())
        return filters;
    if (!it->is_array())
        return error(invalid_type(*it, "a sequence"));
    for (auto const& f : *it) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions")
            || !f["extensions"].is_array())
            return error(invalid_type(f, "struct Filter"));
        FileFilter filter { f["name"].get<std::string>(), {} };
        for (auto const& e : f["extensions"]) {
            if (!e.is_string())
                return error(invalid_type(e, "a string"));
            filter.extensions.push_back(e.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

}

void Dialog::show_message(App& app, MessageDialogOptions const& options, std::function<void(bool)> done)
{
    platform_of(app).message_dialog(options, std::move(done));
}

bool Dialog::ask(App& app, MessageDialogOptions const& options)
{
    // The promise sits behind a shared pointer captured by both lambdas, so it stays alive until
    // the main thread's callback sets it, even though this frame is waiting on it.
    auto answer = std::make_shared<std::promise<bool>>();
    auto future = answer->get_future();
    app.post([&app, options, answer] {
        platform_of(app).message_dialog(options, [answer](bool ok) { answer->set_value(ok); });
    });
    return future.get();
}

std::vector<std::string> Dialog::page_scripts() const
{
    return { std::string(page_scripts::DIALOG) };
}

namespace {

void message_dialog(App& app, Invocation& invocation)
{
    Args args("message", invocation);
    MessageDialogOptions options;
    auto message = args.text("message");
    if (!message)
        return invocation.reply.reject(message.error());
    options.message = *message;
    auto title = args.optional_text("title");
    // Each read runs only if the previous one succeeded. Otherwise the failed result is copied
    // forward. If "title" is malformed, kind, ok and cancel all carry its error, and the loop
    // rejects with that first failure.
    auto kind = title ? args.optional_text("kind") : title;
    auto ok = kind ? args.optional_text("okLabel") : kind;
    auto cancel = ok ? args.optional_text("cancelLabel") : ok;
    for (auto const* r : { &title, &kind, &ok, &cancel })
        if (!*r)
            return invocation.reply.reject(r->error());
    if (*title)
        options.title = **title;
    // Any other kind, including none, leaves the level at its default.
    if (*kind == "warning")
        options.level = MessageLevel::Warning;
    else if (*kind == "error")
        options.level = MessageLevel::Error;
    if (*ok)
        options.ok_label = **ok;
    // The cancel label is passed as an optional. Leaving it empty is left for the platform to
    // interpret.
    options.cancel_label = *cancel;
    options.parent_label = invocation.caller.window_label;
    // The reply is moved out of the invocation so the callback can resolve it after this function
    // returns.
    auto reply = std::make_shared<Reply>(std::move(invocation.reply));
    platform_of(app).message_dialog(options, [reply](bool answer) { reply->resolve(answer); });
}

// What the user chooses is admitted into the fs component's scope.
void file_dialog(App& app, Invocation& invocation, bool save)
{
    Args args(save ? "save" : "open", invocation);
    auto raw = args.optional("options");
    if (!raw)
        return invocation.reply.reject(raw.error());
    // Absent or null options become an empty object, so every field takes its default.
    Json options = *raw ? **raw : Json::object();
    if (!options.is_object())
        return invocation.reply.reject(args.fail("options", invalid_type(options, "struct DialogOptions")));
    auto directory = optional_flag(options, "directory");
    // Same chaining as in message_dialog: a failure in "directory" is passed on, and the check of
    // recursive reports it.
    auto multiple = directory ? optional_flag(options, "multiple") : directory;
    auto recursive = multiple ? optional_flag(options, "recursive") : multiple;
    if (!recursive)
        return invocation.reply.reject(args.fail("options", recursive.error()));
    auto title = optional_string(options, "title");
    auto default_path = title ? optional_string(options, "defaultPath") : title;
    if (!default_path)
        return invocation.reply.reject(args.fail("options", default_path.error()));
    auto filters = read_filters(options);
    if (!filters)
        return invocation.reply.reject(args.fail("options", filters.error()));

    FileDialogOptions dialog;
    // "directory" and "multiple" are ignored for save dialogs.
    bool folder = !save && directory->value_or(false);
    dialog.kind = save ? FileDialogOptions::Kind::Save
                       : (folder ? FileDialogOptions::Kind::Folder : FileDialogOptions::Kind::Open);
    dialog.title = title->value_or("");
    if (*default_path)
        dialog.default_path = std::filesystem::path(**default_path);
    dialog.filters = std::move(*filters);
    bool many = !save && multiple->value_or(false);
    dialog.multiple = many;
    dialog.parent_label = invocation.caller.window_label;
    // Files are admitted one by one. Folders admit their direct entries, or the whole tree when
    // "recursive" is true. For example, {directory:true, recursive:true} gives FolderTree.
    auto how
        = !folder ? Fs::Admit::File : (recursive->value_or(false) ? Fs::Admit::FolderTree : Fs::Admit::FolderEntries);

    auto reply = std::make_shared<Reply>(std::move(invocation.reply));
    // app is captured by reference, so the App must outlive the open dialog. A cancelled dialog,
    // whether nothing or an empty list, resolves null and admits nothing.
    platform_of(app).file_dialog(dialog, [&app, reply, how, many](Paths chosen) {
        if (!chosen || chosen->empty()) {
            reply->resolve(nullptr);
            return;
        }
        // Without an Fs component, paths are still returned but no scope is granted.
        if (auto* fs = app.component<Fs>())
            for (auto const& path : *chosen)
                fs->admit(path, how);
        // A single choice resolves to a string. When many were allowed, the reply is an array,
        // even if it holds one path.
        if (!many) {
            reply->resolve(chosen->front().string());
            return;
        }
        Json list = Json::array();
        for (auto const& path : *chosen)
            list.push_back(path.string());
        reply->resolve(list);
    });
}

constexpr Command COMMANDS[] = {
    replied("message", message_dialog),
    replied("open", [](App& app, Invocation& invocation) { file_dialog(app, invocation, false); }),
    replied("save", [](App& app, Invocation& invocation) { file_dialog(app, invocation, true); }),
};

}

CommandTable Dialog::commands() const
{
    return COMMANDS;
}

}
