#pragma once
// The two readings behind the desktop's light or dark preference, kept free of
// the bus and the toolkit so that they can be checked alone.

#include <glib.h>

#include <cstdint>

/// The portal's colour scheme from a Read reply of type "(v)": the innermost
/// value after every variant is unwrapped (the portal nests it twice) when it is
/// an unsigned 32-bit integer; 0 (no preference) for anything else.
std::uint32_t portal_color_scheme(GVariant* reply);

/// Whether a toolkit theme name asks for dark: it contains "dark" in any letter case.
bool theme_name_is_dark(const char* name);
