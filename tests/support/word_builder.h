#pragma once

#include "machine/instruction.h"

namespace korin {

/// A word from its fields in legend order: ooo k cc i bbb aaa ddd.
constexpr Word word(int ooo, int k, int cc, int i, int bbb, int aaa, int ddd) {
    return joinFields({ooo, k, cc, i, bbb, aaa, ddd});
}

} // namespace korin
