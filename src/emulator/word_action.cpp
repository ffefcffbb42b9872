#include "emulator/word_action.h"

#include "emulator/decode.h"

namespace korin {

std::optional<Word> storeTarget(const Machine& machine) {
    const detail::Decoded e = detail::decode(machine.wordAtPC());
    if (detail::opOf(e.inner) != detail::Op::str) {
        return std::nullopt;
    }
    return detail::formOf(e.inner) == detail::Form::imm ? e.value : machine.reg(e.value);
}

} // namespace korin
