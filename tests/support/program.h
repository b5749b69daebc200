#pragma once

// Runs the whole program on the headless backend with the generated configuration, so that a
// test can reach both the application and the scripted platform.

#include "framework/app.h"
#include "program/build_context.h"
#include "program/run.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testing_support {

class Program {
public:
    Program()
        : m_context(lumivane::build_app_context(fw::embedded_web_assets()))
    {
        auto platform = std::make_unique<headless::Platform>();
        m_platform = platform.get();
        m_builder = std::make_unique<fw::Builder>(lumivane::assemble_host(std::move(platform)));
    }

    // Scripted monitors, languages, answers before run(); what happened after it.
    headless::Platform& platform() { return *m_platform; }
    // Before run(): the configuration the program is built from.
    fw::AppContext& context() { return m_context; }

    // Builds the program and runs script inside its loop; the loop ends when the script has
    // returned (unless it ended it already). Returns the exit status, or -1 when the build failed.
    int run(std::function<void(fw::App&, headless::Platform&)> const& script)
    {
        auto app = m_builder->build(std::move(m_context));
        EXPECT_TRUE(app.has_value()) << (app ? "" : app.error());
        if (!app)
            return -1;
        m_app = std::move(*app);
        fw::App* raw = m_app.get();
        m_platform->set_script([&](headless::Platform& hp) {
            script(*raw, hp);
            if (!hp.exited())
                hp.exit(0);
        });
        return lumivane::run_app(*raw);
    }

private:
    fw::AppContext m_context;
    headless::Platform* m_platform;
    std::unique_ptr<fw::Builder> m_builder;
    // Kept after the run, so that the platform can still be asked what happened.
    std::unique_ptr<fw::App> m_app;
};

}
