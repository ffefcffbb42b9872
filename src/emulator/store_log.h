#pragma once

#include "machine/instruction.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korin {

/// The last store to every data address: the step that ran it and the program address of its
/// word, so that a view can name the store's source line. Steps count the words run since the
/// log was cleared, the first being step 1. Filled by Emulator::run when RunOptions::storeLog
/// points here; the batch runner writes one entry per store and reads nothing.
class StoreLog {
public:
    /// One store: its step and the program address (page * 256 + offset) of its word.
    struct Store {
        std::uint64_t step;
        int wordAddress;
        friend bool operator==(const Store&, const Store&) = default;
    };

    StoreLog() : cells_(kAddresses) {}

    /// The last store to this data address, or nothing when none was logged since the clear.
    std::optional<Store> last(Word address) const {
        const std::uint64_t cell = cells_[address];
        if (cell == 0) {
            return std::nullopt;
        }
        return Store{cell >> kAddressBits, static_cast<int>(cell & 0xFFFF)};
    }

    /// The data address that the word of this step stored to, when it is still the last store
    /// there (a later store to the same address hides it). Scans all addresses.
    std::optional<Word> storedAt(std::uint64_t step) const;

    /// The first data address from `from` on with a logged store, 65536 when there is none.
    std::size_t nextStored(std::size_t from) const;

    /// Sets the last store to a data address, as a history does when it puts back an earlier
    /// state.
    void put(Word address, const Store& store) {
        cells_[address] =
            store.step << kAddressBits | static_cast<std::uint64_t>(store.wordAddress);
    }

    /// Forgets every store.
    void clear();

    friend bool operator==(const StoreLog&, const StoreLog&) = default;

private:
    friend class Emulator;
    static constexpr std::size_t kAddresses = 65536;
    static constexpr int kAddressBits = 16;

    /// step << 16 | word address per data address; 0 for none, since steps start at 1.
    std::vector<std::uint64_t> cells_;
};

} // namespace korin
