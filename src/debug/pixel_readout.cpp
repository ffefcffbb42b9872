/*
 * Builds the two-line description of one LCD pixel from three sources: its value from the
 * machine's data memory, its grey level from the LCD surface, and its origin from the store log,
 * whose word address is then looked up in the machine's line map.
 */
#include "debug/pixel_readout.h"

namespace korin {

std::string pixelReadout(const Machine& machine, const LcdSurface& lcd, const StoreLog& stores,
                         int x, int y, Base base) {
    // Only the low eight bits of x and y count, so 256 gives 0 and -1 gives 255.
    const auto address = static_cast<Word>((y & 255) * LcdSurface::kWidth + (x & 255));
    std::string text = "x " + std::to_string(x & 255) + " y " + std::to_string(y & 255) + " @" +
                       valueText(address, base) + " = " + valueText(machine.dataMem[address], base);
    text += "\ngrey " + std::to_string(lcd.pixel(x, y)) + ", ";
    const std::optional<StoreLog::Store> store = stores.last(address);
    if (!store) {
        return text + "kept from before the history started";
    }
    text += "stored at step " + std::to_string(store->step) + " by ";
    const std::int32_t line = machine.lineMap[static_cast<std::size_t>(store->wordAddress)];
    if (line > 0) {
        return text + "line " + std::to_string(line);
    }
    // A word no source line produced, such as a fill word run after a Reset.
    return text + "word " + std::to_string(store->wordAddress / kPageSize) + ':' +
           std::to_string(store->wordAddress % kPageSize);
}

} // namespace korin
