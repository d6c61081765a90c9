// Code page 437 to Unicode, for the terminal's text and for typed characters.
#pragma once

#include <cstdint>

namespace qx {

extern const uint32_t cp437Unicode[256];

} // namespace qx
