/*
 * Gives the exported functions default visibility while the library itself is built.
 */
#pragma once

#if defined(TINTSETDLG_BUILDING)
#define TINTSETDLG_API __attribute__((visibility("default")))
#else
#define TINTSETDLG_API
#endif
