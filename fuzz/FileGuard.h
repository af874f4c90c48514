#pragma once

// A sandbox for the fuzz targets that read archives: the calls through which our code reaches the file system
// (open, stat, mkdir, rename, unlink, ...) are wrapped at link time (-Wl,--wrap), and while a guard is set a
// call it does not allow ends the run with the path it named. Only calls from code linked into the target
// are seen (a library's own calls are not), which is where the readers under test live.

#include <string>

namespace fuzzguard {

// No file may be looked at or changed (a decoder that should touch nothing).
void touchNothing();
// Anything may be read; only paths under the folder may be made, written, renamed or removed.
void changeOnlyUnder(const std::string& folder);
// No guard.
void touchAnything();

} // namespace fuzzguard
