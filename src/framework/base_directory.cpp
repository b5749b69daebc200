/*
 * Maps base directory numbers to folders. Most cases ask the platform for a user folder, the
 * App-specific cases ask the App, and Resource and Executable use the folder of the running
 * executable. AppLog and Font append a subfolder to a data folder and give nothing when that
 * folder is missing. scope_folders puts the same mapping behind upper-case names for path scopes.
 */
#include "framework/base_directory.h"

#include "framework/app.h"
#include "framework/platform.h"
#include "framework/system.h"

#include <map>
#include <string>

namespace fw {

std::optional<std::filesystem::path> base_directory(App& app, int number)
{
    auto& platform = platform_of(app);
    // Numbers outside 1 to 23 match no case and fall through to nothing at the end.
    switch (static_cast<BaseDirectory>(number)) {
    case BaseDirectory::Audio:
        return platform.user_dir(UserDir::Audio);
    case BaseDirectory::Cache:
        return platform.user_dir(UserDir::Cache);
    case BaseDirectory::Config:
        return platform.user_dir(UserDir::Config);
    case BaseDirectory::Data:
    // LocalData shares Data's folder, as AppLocalData shares AppData's.
    case BaseDirectory::LocalData:
        return platform.user_dir(UserDir::Data);
    case BaseDirectory::Document:
        return platform.user_dir(UserDir::Document);
    case BaseDirectory::Download:
        return platform.user_dir(UserDir::Download);
    case BaseDirectory::Picture:
        return platform.user_dir(UserDir::Picture);
    case BaseDirectory::Public:
        return platform.user_dir(UserDir::Public);
    case BaseDirectory::Video:
        return platform.user_dir(UserDir::Video);
    case BaseDirectory::Resource:
    case BaseDirectory::Executable:
        // Both give the folder that holds the running executable.
        return executable_path().parent_path();
    case BaseDirectory::Temp:
        return platform.user_dir(UserDir::Temp);
    case BaseDirectory::AppConfig:
        return app.app_config_dir();
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData:
        return app.app_data_dir();
    case BaseDirectory::AppCache:
        return app.app_cache_dir();
    case BaseDirectory::AppLog:
        // "logs" inside the app's data folder; nothing when the app has no data folder.
        if (auto data = app.app_data_dir())
            return *data / "logs";
        return std::nullopt;
    case BaseDirectory::Desktop:
        return platform.user_dir(UserDir::Desktop);
    case BaseDirectory::Font:
        // "fonts" inside the user's data folder.
        if (auto data = platform.user_dir(UserDir::Data))
            return *data / "fonts";
        return std::nullopt;
    case BaseDirectory::Home:
        return platform.user_dir(UserDir::Home);
    case BaseDirectory::Runtime:
        return platform.user_dir(UserDir::Runtime);
    case BaseDirectory::Template:
        return platform.user_dir(UserDir::Template);
    }
    return std::nullopt;
}

FolderLookup scope_folders(App& app)
{
    // Built once on first call. std::less<> lets a string_view be looked up without building a
    // string. Names must match exactly, case included, and Executable is spelled "EXE".
    static std::map<std::string, BaseDirectory, std::less<>> const names {
        { "AUDIO", BaseDirectory::Audio },
        { "CACHE", BaseDirectory::Cache },
        { "CONFIG", BaseDirectory::Config },
        { "DATA", BaseDirectory::Data },
        { "LOCALDATA", BaseDirectory::LocalData },
        { "DOCUMENT", BaseDirectory::Document },
        { "DOWNLOAD", BaseDirectory::Download },
        { "PICTURE", BaseDirectory::Picture },
        { "PUBLIC", BaseDirectory::Public },
        { "VIDEO", BaseDirectory::Video },
        { "RESOURCE", BaseDirectory::Resource },
        { "TEMP", BaseDirectory::Temp },
        { "APPCONFIG", BaseDirectory::AppConfig },
        { "APPDATA", BaseDirectory::AppData },
        { "APPLOCALDATA", BaseDirectory::AppLocalData },
        { "APPCACHE", BaseDirectory::AppCache },
        { "APPLOG", BaseDirectory::AppLog },
        { "DESKTOP", BaseDirectory::Desktop },
        { "EXE", BaseDirectory::Executable },
        { "FONT", BaseDirectory::Font },
        { "HOME", BaseDirectory::Home },
        { "RUNTIME", BaseDirectory::Runtime },
        { "TEMPLATE", BaseDirectory::Template },
    };
    // The lambda captures app by reference, so the lookup must not outlive it. Each call resolves
    // the folder afresh.
    return [&app](std::string_view name) -> std::optional<std::filesystem::path> {
        auto it = names.find(name);
        if (it == names.end())
            return std::nullopt;
        return base_directory(app, static_cast<int>(it->second));
    };
}

}
