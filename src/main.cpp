#include "program/run.h"
#include "platform/gtk/gtk_platform.h"

int main()
{
    lumivane::run(gtk::make_platform());
}
