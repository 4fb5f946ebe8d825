/*
 * Installs an Xlib error handler that ignores every error by returning 0.
 */
#include "IgnoredXErrors.h"

#include <X11/Xlib.h>

namespace
{
int ignore (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void IgnoredXErrors::install()
{
    XSetErrorHandler (ignore);
}
