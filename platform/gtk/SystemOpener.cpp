// The opener of freedesktop systems: it opens a file with its default application and a link
// in the default browser.
#include "platform/Opener.h"

const char* const kSystemOpenerCommand = "xdg-open";
