#include "cli/file_messages.h"

#include "machine/diagnostic.h"

namespace korin {

ExitCode readFailureStatus(FileErrorKind kind) {
    return kind == FileErrorKind::tooLarge ? ExitCode::cannotUse : ExitCode::cannotRead;
}

ExitCode cannotRead(const FileError& error, std::ostream& err) {
    err << "korin-cli: cannot read " << printableName(error.file.string()) << ": " << error.reason
        << '\n';
    return readFailureStatus(error.kind);
}

ExitCode cannotWrite(std::string_view owner, const std::filesystem::path& file,
                     std::string_view reason, std::ostream& err) {
    err << (owner.empty() ? std::string("korin-cli") : printableName(owner)) << ": cannot write "
        << printableName(file.string()) << ": " << reason << '\n';
    return ExitCode::cannotWrite;
}

ReadFileBytes fileReader(FileErrorKind& kind) {
    return [&kind](const std::filesystem::path& file) {
        FileContent content = readFile(file);
        if (content.error) {
            kind = content.error->kind;
            return FileBytes{{}, std::move(content.error->reason)};
        }
        return FileBytes{std::move(content.bytes), std::nullopt};
    };
}

std::string programFileMessage(const ProgramFileError& error) {
    std::string message = printableName(error.file.string());
    if (error.line > 0) {
        message += ':' + std::to_string(error.line);
    }
    return message + ": " + printableName(error.text);
}

} // namespace korin
