#include "cli/option_inputs.h"

#include "cli/file_messages.h"
#include "io/file_access.h"

namespace korin {

std::variant<Inputs, ExitCode> commandLineInputs(const Options& options, std::ostream& err) {
    Inputs inputs;
    const auto refuse = [&err](const InputError& error, ExitCode status) {
        err << "korin-cli: " << error.message << '\n';
        return status;
    };
    for (const std::string& setting : options.settings) {
        auto parsed = parseSetOption(setting);
        if (const InputError* error = std::get_if<InputError>(&parsed)) {
            return refuse(*error, ExitCode::usage);
        }
        inputs.assignments.push_back(std::get<Assignment>(parsed));
    }
    for (const std::string& pixel : options.pixels) {
        auto parsed = parsePixelOption(pixel);
        if (const InputError* error = std::get_if<InputError>(&parsed)) {
            return refuse(*error, ExitCode::usage);
        }
        inputs.pixels.push_back(std::get<PixelInput>(parsed));
    }
    if (options.lcdIn) {
        FileContent content = readFile(*options.lcdIn);
        if (content.error) {
            return cannotRead(*content.error, err);
        }
        auto image = lcdImage(content.bytes, options.lcdIn->string());
        if (const InputError* error = std::get_if<InputError>(&image)) {
            return refuse(*error, ExitCode::cannotUse);
        }
        inputs.lcd = std::get<LcdPixels>(std::move(image));
    }
    return inputs;
}

} // namespace korin
