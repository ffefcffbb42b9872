#include "debug/view_rows.h"

#include "assembler/scanner.h"

#include <map>
#include <memory>

namespace korin {

ProgramRow programRow(const Machine& machine, int address, Base base, const LabelNamer& labels) {
    // A page past the last reads as the fill word, as PC finds it there.
    const Word word =
        address < kProgramWords ? machine.progMem[static_cast<std::size_t>(address)] : kFillWord;
    ProgramRow row;
    row.address = std::to_string(address / kPageSize) + ':' + byteText(address % kPageSize, base);
    row.word = valueText(word, base);
    row.instruction = disassemble(word, labels);
    row.line = machine.lineMap[static_cast<std::size_t>(address)];
    return row;
}

LabelNamer labelNamer(std::span<const LabelDefinition> labels) {
    // The returned function holds the map through a shared pointer, so it can outlive this call
    // and the span, and its copies share one map.
    auto names = std::make_shared<std::map<int, std::string>>();
    for (const LabelDefinition& label : labels) {
        names->emplace(label.address, label.name);
    }
    return [names](int address) {
        const auto found = names->find(address);
        return found == names->end() ? std::string() : found->second;
    };
}

MemoryRow memoryRow(Word address, Word value, std::uint8_t grey, Base base) {
    return {valueText(address, base), valueText(value, base), byteText(grey, base)};
}

std::optional<Word> parseAddress(std::string_view text) {
    std::string literal = clean(text);
    const std::size_t start = literal.find_first_not_of(' ');
    if (start == std::string::npos) {
        return std::nullopt;
    }
    literal.erase(0, start);
    if (literal.front() != '#') {
        literal.insert(literal.begin(), '#');
    }
    const std::int32_t value = toNum(literal);
    // A negative result counts as no literal, and must be caught before the cast would turn it
    // into a large address.
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<Word>(value);
}

} // namespace korin
