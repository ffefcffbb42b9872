#include "emulator/decode.h"

namespace korin::detail {
namespace {

/// Whether every word from `first` up to `last` decodes to listed kinds only: an operation
/// kind or the illegal one as its operation, and that or a condition as its kind. So every
/// kind a word can have has its handler.
constexpr bool decodesToListedKinds(std::uint32_t first, std::uint32_t last) {
    for (std::uint32_t w = first; w < last; ++w) {
        const Decoded e = decode(static_cast<Word>(w));
        const bool operation = e.inner < Kind::ifNe || e.inner == Kind::illegal;
        const bool condition = e.kind >= Kind::ifNe && e.kind <= Kind::ifCs;
        if (!operation || (e.kind != e.inner && !condition)) {
            return false;
        }
    }
    return true;
}

// In parts, so that each evaluation stays within the compilers' step limits.
static_assert(decodesToListedKinds(0x0000, 0x2000));
static_assert(decodesToListedKinds(0x2000, 0x4000));
static_assert(decodesToListedKinds(0x4000, 0x6000));
static_assert(decodesToListedKinds(0x6000, 0x8000));
static_assert(decodesToListedKinds(0x8000, 0xA000));
static_assert(decodesToListedKinds(0xA000, 0xC000));
static_assert(decodesToListedKinds(0xC000, 0xE000));
static_assert(decodesToListedKinds(0xE000, 0x10000));

} // namespace

void redecode(Decoded& e, Word word, bool breakpoint) {
    e = entryOf(word, breakpoint);
}

} // namespace korin::detail
