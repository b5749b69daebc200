#include "framework/components/opener.h"

#include "framework/app.h"

#include <future>

namespace fw {

Result<void> Opener::open_url(App& app, std::string const& url)
{
    Result<void> result;
    app.run_on_main([&] { result = app.platform().open_external(url); });
    return result;
}

}
