#include "framework/https_fetch.h"
#include "platform/gtk/gtk_platform.h"
#include "program/run.h"

int main(int argc, char** argv)
{
    // A download's own process does that one download and nothing of the program's start.
    if (auto status = fw::serve_https_get_if_asked(argc, argv))
        return *status;
    lumivane::run(gtk::make_platform());
}
