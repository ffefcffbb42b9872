#include "cli/file_messages.h"

#include "io/file_access.h"
#include "io/output_files.h"
#include "machine/source_encoding.h"

namespace korin {

ExitCode report(const Diagnostic& diagnostic, std::ostream& err, std::string_view who) {
    err << diagnosticLine(who, diagnostic);
    return exitCodeOf(diagnostic.kind);
}

// Folds the two fields of FileContent into one value: the error when there is one, else the bytes.
ReadFileBytes fileReader() {
    return [](const std::filesystem::path& file) -> FileBytes {
        FileContent content = readFile(file);
        if (content.error) {
            return std::move(*content.error);
        }
        return std::move(content.bytes);
    };
}

std::variant<SourceProgram, Diagnostic> readProgram(const Options& options,
                                                    const std::filesystem::path& file,
                                                    std::chrono::milliseconds wait) {
    if (options.assembled) {
        ProgramWords words = readAssembledSet(file, wait);
        if (auto* error = std::get_if<Diagnostic>(&words)) {
            return std::move(*error);
        }
        return SourceProgram{std::get<std::vector<Word>>(std::move(words)), {}};
    }
    FileContent content = readFile(file);
    if (content.error) {
        return std::move(*content.error);
    }
    std::string note;
    if (looksLikeUtf16(content.bytes)) {
        note = " (the file looks like UTF-16, which korin-cli does not read: save it as UTF-8 "
               "and give --encoding utf-8)";
    } else if (!options.encoding && looksLikeUtf8(content.bytes)) {
        note = " (the file looks like UTF-8, which --encoding utf-8 reads)";
    }
    return SourceProgram{sourceText(std::move(content.bytes),
                                    options.encoding.value_or(SourceEncoding::windows1252)),
                         std::move(note)};
}

} // namespace korin
