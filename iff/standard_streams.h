#pragma once
// A program started with standard input, output or error closed (`2>&-`) would hand that
// descriptor number to the first file it opens: a later notice written to "standard error" would
// then land in an archive. Both programs call this first, before they open anything.

namespace tessilor {

// Opens each of the descriptors 0, 1 and 2 that is closed on the null device. Windows hands out
// no such numbers for the files the core opens (it uses the system's handles), so there it does
// nothing.
void OpenClosedStandardStreams();

} // namespace tessilor
