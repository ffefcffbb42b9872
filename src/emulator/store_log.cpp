#include "emulator/store_log.h"

#include <algorithm>

namespace korin {

std::optional<Word> StoreLog::storedAt(std::uint64_t step) const {
    for (std::size_t a = 0; a < kAddresses; ++a) {
        if (cells_[a] >> kAddressBits == step && cells_[a] != 0) {
            return static_cast<Word>(a);
        }
    }
    return std::nullopt;
}

std::size_t StoreLog::nextStored(std::size_t from) const {
    std::size_t a = from;
    // Four cells at a time while none of them holds a store: most of a log is empty.
    while (a + 4 <= kAddresses &&
           (cells_[a] | cells_[a + 1] | cells_[a + 2] | cells_[a + 3]) == 0) {
        a += 4;
    }
    while (a < kAddresses && cells_[a] == 0) {
        ++a;
    }
    return a;
}

void StoreLog::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
}

} // namespace korin
