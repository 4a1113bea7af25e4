#pragma once
// <windows.h> as Tessilor includes it on Windows: without the min and max macros, which clash
// with the standard library, and without the parts of the API it never uses.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
