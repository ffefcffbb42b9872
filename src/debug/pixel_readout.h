#pragma once

#include "emulator/lcd_surface.h"
#include "emulator/store_log.h"
#include "machine/machine.h"
#include "machine/state_text.h"

#include <string>

namespace korin {

/// The two lines that describe LCD pixel (x, y): its column and row, its data address and the
/// value stored there (both in the base), then its grey level and where it came from,
/// "stored at step N by line L" or "kept from before the history started". Short enough for a
/// 257-pixel line of the window's face even in binary.
std::string pixelReadout(const Machine& machine, const LcdSurface& lcd, const StoreLog& stores,
                         int x, int y, Base base);

} // namespace korin
