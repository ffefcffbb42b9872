#include "cli/option_docs.h"

#include "cli/options.h"

#include <algorithm>
#include <array>
#include <vector>

namespace korin {
namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kTextColumn = 24;

/// The words the docs use for values and operands, set in italics in the manual page.
constexpr std::array<std::string_view, 14> kPlaceholders{
    "SOURCE", "PROGRAM", "DIR",   "N",   "FILE",   "NAME",    "VALUE",
    "ADDR",   "GREY",    "IMAGE", "ENC", "FORMAT", "SECONDS", "K"};

bool isPlaceholder(std::string_view word) {
    return std::find(kPlaceholders.begin(), kPlaceholders.end(), word) != kPlaceholders.end();
}

/// `items` joined by blanks into lines of at most kWidth columns where they fit, the first line
/// after `first`, the others after `rest`.
std::string wrapped(const std::vector<std::string>& items, const std::string& first,
                    const std::string& rest) {
    std::string text = first;
    std::size_t column = first.size();
    bool lineEmpty = true;
    for (const std::string& item : items) {
        if (!lineEmpty && column + 1 + item.size() > kWidth) {
            text += std::string("\n") + rest;
            column = rest.size();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text += item;
        column += item.size();
        lineEmpty = false;
    }
    return text + "\n";
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            result.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

/// The text without its marks.
std::string plain(std::string_view text) {
    std::string result(text);
    std::erase(result, '`');
    return result;
}

/// Each part as `format` gives it, with `separator` between them.
template <typename Parts, typename Format>
std::string joined(const Parts& parts, std::string_view separator, const Format& format) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) {
            text += separator;
        }
        text += format(part);
    }
    return text;
}

/// "asm, run: " for the commands an option applies to, each as `format` gives it; nothing for an
/// option of no command.
template <typename Format> std::string commandsPrefix(const OptionDoc& doc, const Format& format) {
    return doc.commands.empty() ? std::string() : joined(doc.commands, ", ", format) + ": ";
}

std::string asIs(std::string_view text) {
    return std::string(text);
}

/// "NAME VALUE" of an option, or just the names of a flag.
std::string label(const OptionDoc& doc) {
    return doc.value.empty() ? std::string(doc.names)
                             : std::string(doc.names).append(" ").append(doc.value);
}

/// The usage item of an option, its "NAME VALUE" as `label` gives it: "[--steps N]",
/// "[--set NAME=VALUE]...", "--tests FILE".
std::string usageItem(const OptionDoc& doc, const std::string& label) {
    if (doc.use == OptionUse::required) {
        return label;
    }
    return std::string("[") + label + "]" + (doc.use == OptionUse::repeatable ? "..." : "");
}

bool appliesTo(const OptionDoc& doc, std::string_view command) {
    return std::find(doc.commands.begin(), doc.commands.end(), command) != doc.commands.end();
}

/// The operand and the options of a command as usage items, the required options first, each
/// option's "NAME VALUE" as `label` gives it.
template <typename Label>
std::vector<std::string> usageItems(const CommandDoc& command, std::string operand,
                                    const Label& label) {
    std::vector<std::string> items{std::move(operand) + (command.manyOperands ? "..." : "")};
    const std::vector<OptionDoc> docs = optionDocs();
    for (const bool required : {true, false}) {
        for (const OptionDoc& doc : docs) {
            if (appliesTo(doc, command.name) && (doc.use == OptionUse::required) == required) {
                items.push_back(usageItem(doc, label(doc)));
            }
        }
    }
    return items;
}

// Roff.

/// Text in roff: every hyphen a minus sign (as options are written), backslashes escaped.
std::string roffEscaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '-') {
            result += "\\-";
        } else if (c == '\\') {
            result += "\\e";
        } else {
            result += c;
        }
    }
    return result;
}

std::string bold(std::string_view text) {
    return std::string("\\fB") + roffEscaped(text) + "\\fR";
}

std::string italic(std::string_view text) {
    return std::string("\\fI") + roffEscaped(text) + "\\fR";
}

/// A word of the docs in roff: placeholders in italics, options in bold, and what they are
/// joined with ("=", "|", "...", punctuation) in roman.
std::string roffWord(std::string_view word) {
    std::string result;
    std::size_t n = 0;
    while (n < word.size()) {
        const char c = word[n];
        const bool upper = c >= 'A' && c <= 'Z';
        const bool option = c == '-' && n + 1 < word.size() &&
                            (word[n + 1] == '-' || (word[n + 1] >= 'a' && word[n + 1] <= 'z')) &&
                            (n == 0 || word[n - 1] == '(' || word[n - 1] == '[');
        if (upper) {
            std::size_t end = n;
            while (end < word.size() && word[end] >= 'A' && word[end] <= 'Z') {
                ++end;
            }
            const std::string_view run = word.substr(n, end - n);
            result += isPlaceholder(run) ? italic(run) : roffEscaped(run);
            n = end;
        } else if (option) {
            std::size_t end = n;
            while (end < word.size() &&
                   (word[end] == '-' || (word[end] >= 'a' && word[end] <= 'z'))) {
                ++end;
            }
            result += bold(word.substr(n, end - n));
            n = end;
        } else {
            result += roffEscaped(word.substr(n, 1));
            ++n;
        }
    }
    return result;
}

/// A value's name in roff: placeholders in italics, the words to type ("dec", "hex") in bold.
std::string roffValue(std::string_view value) {
    std::string result;
    std::size_t n = 0;
    while (n < value.size()) {
        const std::size_t end = std::min(value.find_first_of("|=/", n), value.size());
        const std::string_view part = value.substr(n, end - n);
        result += isPlaceholder(part) ? italic(part) : bold(part);
        if (end < value.size()) {
            result += value[end];
        }
        n = end + 1;
    }
    return result;
}

/// Marked text as roff: `literal` in bold, the other words as roffWord sets them.
std::string roffText(std::string_view text) {
    std::string result;
    std::size_t n = 0;
    while (n < text.size()) {
        if (text[n] == '`') {
            const std::size_t end = std::min(text.find('`', n + 1), text.size());
            result += bold(text.substr(n + 1, end - n - 1));
            n = end + 1;
        } else {
            const std::size_t end = std::min(text.find_first_of(" `", n), text.size());
            result += roffWord(text.substr(n, end - n));
            if (end < text.size() && text[end] == ' ') {
                result += ' ';
                n = end + 1;
            } else {
                n = end;
            }
        }
    }
    // A line that begins with a period or an apostrophe would be a request.
    return result.starts_with('.') || result.starts_with('\'') ? std::string("\\&") + result
                                                               : result;
}

std::string roffNames(std::string_view names);

/// "NAME VALUE" of an option in roff.
std::string roffLabel(const OptionDoc& doc) {
    return doc.value.empty() ? roffNames(doc.names)
                             : roffNames(doc.names) + " " + roffValue(doc.value);
}

std::string roffNames(std::string_view names) {
    std::vector<std::string_view> parts;
    for (std::size_t n = 0; n < names.size();) {
        const std::size_t end = std::min(names.find(", ", n), names.size());
        parts.push_back(names.substr(n, end - n));
        n = end + 2;
    }
    return joined(parts, ", ", bold);
}

// Markdown.

std::string markdownEscaped(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '|') {
            result += '\\';
        }
        result += c;
    }
    return result;
}

} // namespace

std::string usageLines(std::string_view first) {
    const std::string indent(first.size(), ' ');
    std::string text;
    for (const CommandDoc& command : commandDocs()) {
        const std::string start =
            (text.empty() ? std::string(first) : indent) + "korin-cli " + std::string(command.name);
        text += wrapped(usageItems(command, std::string(command.operand), label), start + " ",
                        std::string(start.size() + 1, ' '));
    }
    return text + indent + "korin-cli --help | --version\n";
}

std::string helpText() {
    std::string options;
    for (const OptionDoc& doc : optionDocs()) {
        // A label too long for its column stands on a line of its own.
        std::string first = std::string("  ") + label(doc);
        if (first.size() + 2 > kTextColumn) {
            options += first + "\n";
            first.clear();
        }
        first.resize(kTextColumn, ' ');
        options += wrapped(words(commandsPrefix(doc, asIs) + plain(doc.text)), first,
                           std::string(kTextColumn, ' '));
    }
    return usageLines("Usage: ") + R"(
Assembles, runs, disassembles and grades programs for the Korin 16-bit teaching
processor, the way the workbench's Assemble and Run buttons do.

Commands:
  asm SOURCE            assemble SOURCE; on success write progH.bin, progL.bin and
                        progbin.txt and print nothing
  run SOURCE            assemble SOURCE (writing no file), run it and print the
                        register, flag and instruction displays
  disasm PROGRAM        print assembly source for an assembled program (progbin.txt,
                        progH.bin or progL.bin) that asm turns back into the same words
  test SOURCE...        run each SOURCE on the cases of a test file and report which
                        expectations held

Options:
)" + options +
           R"(
Errors go to standard error as SOURCE:LINE: MESSAGE. Output is UTF-8.

Exit status:
  0   success; run: also a program that halted; test: every case passed
  1   the assembly failed; test: a case failed
  2   the run stopped at an illegal instruction
  64  usage error: unknown option, missing argument or bad value
  65  a file cannot be used: SOURCE larger than 64 MiB, a bad image, assembled
      program or test file
  66  a file cannot be read (missing, not a regular file, no permission)
  73  an output file or standard output cannot be written
  75  another process kept the output folder locked, or test: the machine was
      too busy to grade a case: try again
test exits with the first of 73, 66, 65, 75 and 1 that applies, whatever the
order of the sources.
)";
}

std::string manualSynopsis() {
    std::string text;
    for (const CommandDoc& command : commandDocs()) {
        // Blanks inside an item do not break, so that an option stays with its value.
        const auto unbroken = [](const OptionDoc& doc) {
            std::string item = roffLabel(doc);
            for (std::size_t at = item.find(' '); at != std::string::npos;
                 at = item.find(' ', at + 2)) {
                item.replace(at, 1, "\\ ");
            }
            return item;
        };
        const std::string items =
            joined(usageItems(command, italic(command.operand), unbroken), " ", asIs);
        text += std::string(".B korin-cli ") + std::string(command.name) + "\n" + items + "\n.br\n";
    }
    return text + ".B korin-cli\n" + bold("--help") + " | " + bold("--version") + "\n";
}

std::string manualOptions() {
    std::string text;
    for (const OptionDoc& doc : optionDocs()) {
        text += std::string(".TP\n") + roffLabel(doc) + "\n" + commandsPrefix(doc, bold) +
                roffText(std::string(doc.text) + ".") + "\n";
        if (!doc.details.empty()) {
            text += roffText(doc.details) + "\n";
        }
    }
    return text;
}

std::string markdownOptions() {
    std::string text = "| option | meaning |\n|---|---|\n";
    for (const OptionDoc& doc : optionDocs()) {
        // "`-h`, `--help`", "`-o DIR`": the value inside the last name's quotes.
        std::string names;
        for (std::string name : words(doc.names)) {
            const bool comma = name.ends_with(',');
            if (comma) {
                name.pop_back();
            } else if (!doc.value.empty()) {
                name.append(" ").append(doc.value);
            }
            names.append("`").append(name).append(comma ? "`, " : "`");
        }
        text.append("| ")
            .append(markdownEscaped(names))
            .append(" | ")
            .append(markdownEscaped(
                commandsPrefix(doc,
                               [](std::string_view command) {
                                   return std::string("`").append(command).append("`");
                               }) +
                std::string(doc.text)))
            .append(" |\n");
    }
    return text;
}

} // namespace korin
