/*
 * Searches and empties the per-address store log; step 0 finds nothing, because a cell of 0 means
 * no store.
 */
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

void StoreLog::clear() {
    std::fill(cells_.begin(), cells_.end(), 0);
}

} // namespace korin
