#include "assembler/assembler.h"

#include "assembler/encoder.h"
#include "assembler/scanner.h"
#include "machine/windows1252.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korin {
namespace {

/// The diagnostic of a source line; `text` is Windows-1252, as the source it quotes.
Diagnostic assemblyError(DiagnosticKind kind, std::int32_t line, TextSpan span,
                         std::string_view text) {
    return Diagnostic{kind, {}, line, windows1252::toUtf8(text), span};
}

/// A span of encodeLine's text as a span of its line: the text starts `offset` columns in.
TextSpan inLine(TextSpan span, std::size_t offset) {
    return {span.column + static_cast<std::int32_t>(offset), span.length};
}

struct Reference {
    std::string name;
    std::int32_t line;
    std::int32_t address; ///< of the word that needs the label
    LabelUse use;
    TextSpan span; ///< of the name in its line
};

/// Hands out the lines of a text as a line reader does: a line ends at LF, a CR right before
/// the LF belongs to the line end, and a text ending in a line end has no empty last line.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (position_ >= text_.size()) {
            return false;
        }
        const auto end = text_.find('\n', position_);
        if (end == std::string_view::npos) {
            line = text_.substr(position_);
            position_ = text_.size();
            return true;
        }
        line = text_.substr(position_, end - position_);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        position_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

bool conditional(Word word) {
    return flag(bits(word, 12, 1));
}

/// Pass two: resolves every reference, in source order, against every definition of its name,
/// in source order.
class LabelResolver {
public:
    LabelResolver(const std::vector<LabelDefinition>& definitions, Machine& machine)
        : definitions_(definitions), sameName_(definitions.size(), kNone), machine_(machine) {
        firstOfName_.reserve(definitions.size());
        // Walking backwards leaves each name's chain in source order.
        for (std::size_t n = definitions.size(); n-- > 0;) {
            const auto [entry, inserted] = firstOfName_.try_emplace(definitions[n].name, n);
            if (!inserted) {
                sameName_[n] = entry->second;
                entry->second = n;
            }
        }
    }

    std::optional<Diagnostic> resolve(const Reference& reference) {
        const auto entry = firstOfName_.find(reference.name);
        if (entry == firstOfName_.end()) {
            return assemblyError(DiagnosticKind::undefinedLabel, reference.line, reference.span,
                                 "Unknown label - '" + tokenInMessage(reference.name) + "'");
        }
        Word& word = machine_.progMem[static_cast<std::size_t>(reference.address)];
        for (std::size_t n = entry->second; n != kNone; n = sameName_[n]) {
            const std::int32_t address = definitions_[n].address;
            const std::int32_t reach = reachOf(reference.use, word);
            if (address > reach) {
                return assemblyError(DiagnosticKind::outOfReach, reference.line, reference.span,
                                     "Label '" + tokenInMessage(reference.name) +
                                         "'out of reach at position " + std::to_string(address) +
                                         "\r\nReach is 0-" + std::to_string(reach));
            }
            word |= static_cast<Word>(placed(reference.use, address, reach));
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    static std::int32_t reachOf(LabelUse use, Word word) {
        if (use == LabelUse::branch) {
            return conditional(word) ? 511 : 2047;
        }
        return conditional(word) ? 7 : 15;
    }

    /// The address in the fields that execution takes it from: a branch target in bits 8-0 and,
    /// without a condition, its bits 10-9 in bits 11-10; a load/store address in aaa and bit 10.
    static std::int32_t placed(LabelUse use, std::int32_t address, std::int32_t reach) {
        if (use == LabelUse::branch) {
            return (address & 511) | (reach == 2047 ? LSL(address >> 9, 10) : 0);
        }
        return LSL(address & 7, 3) | (reach == 15 ? LSL(address & 8, 7) : 0);
    }

    const std::vector<LabelDefinition>& definitions_;
    std::unordered_map<std::string_view, std::size_t> firstOfName_;
    std::vector<std::size_t> sameName_; ///< the next definition of the same name
    Machine& machine_;
};

} // namespace

std::string_view assemblyErrorTitle(DiagnosticKind kind) {
    return kind == DiagnosticKind::outOfReach ? "Error!" : "Syntax Error!";
}

namespace {

/// Both passes. With `all`, the assembly goes on past every error and collects each, up to the
/// limit; without, it stops at the first as Assemble does.
AssemblyCheck run(std::string_view source, Machine& machine, bool all) {
    std::fill(machine.lineMap.begin(), machine.lineMap.end(), 0);
    AssemblyCheck report;
    std::vector<LabelDefinition> definitions;
    std::vector<Reference> references;
    std::int32_t lineNo = 0;
    std::int32_t locCounter = 0;
    bool fullReported = false; ///< memory is full once until an org moves back
    // The first error ends the result as it ends Assemble; the report may go on.
    const auto stop = [&](Diagnostic error) {
        if (!report.result.error) {
            report.result = {error, locCounter, lineNo, definitions};
        }
        if (report.errors.size() < kReportedErrors) {
            report.errors.push_back(std::move(error));
        }
        return !all;
    };

    LineReader reader(source);
    std::string_view line;
    std::string cleaned;
    while (reader.next(line)) {
        ++lineNo;
        clean(line, cleaned);
        std::string_view rest = cleaned;
        if (!cleaned.starts_with(' ')) {
            if (const std::string_view label = getNext(rest); !label.empty()) {
                definitions.push_back({std::string(label), locCounter, lineNo});
            }
        }
        if (rest.find_first_not_of(' ') == std::string_view::npos) {
            continue;
        }

        const std::size_t offset = static_cast<std::size_t>(rest.data() - cleaned.data());
        const std::int32_t address = locCounter;
        EncodedLine encoded = encodeLine(rest);
        if (encoded.origin) {
            locCounter = *encoded.origin;
            fullReported = false;
        } else if (locCounter >= kProgramWords) {
            // A line with a fault of its own reports that fault; memory is full only for a line
            // that would have assembled, and only the first such line says so.
            if (encoded.message.empty() && !fullReported) {
                encoded.message = "Program memory full";
                const std::size_t first = rest.find_first_not_of(' ');
                encoded.span = {static_cast<std::int32_t>(first),
                                static_cast<std::int32_t>(rest.find_last_not_of(' ') + 1 - first)};
                fullReported = true;
            }
        } else {
            machine.lineMap[static_cast<std::size_t>(address)] = lineNo;
            machine.progMem[static_cast<std::size_t>(address)] = static_cast<Word>(encoded.word);
            ++locCounter;
        }
        if (!encoded.message.empty()) {
            if (stop(assemblyError(DiagnosticKind::badLine, lineNo, inLine(encoded.span, offset),
                                   encoded.message))) {
                return report;
            }
        } else if (encoded.reference && address < kProgramWords) {
            // A bad line's reference is left out, as is one whose word found no room.
            references.push_back({std::move(encoded.reference->name), lineNo, address,
                                  encoded.reference->use, inLine(encoded.reference->span, offset)});
        }
    }

    LabelResolver resolver(definitions, machine);
    for (const Reference& reference : references) {
        if (auto error = resolver.resolve(reference); error && stop(std::move(*error))) {
            return report;
        }
    }
    if (!report.result.error) {
        report.result = {std::nullopt, locCounter, lineNo, std::move(definitions)};
    }
    return report;
}

} // namespace

AssemblyResult assemble(std::string_view source, Machine& machine) {
    return run(source, machine, false).result;
}

AssemblyCheck checkAssembly(std::string_view source, Machine& machine) {
    return run(source, machine, true);
}

} // namespace korin
