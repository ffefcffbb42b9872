#include "cli/tool.h"
#include "io/temporary_files.h"

#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    // A reader that went away is a failed write like any other, reported with exit 73.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl-C, kill and a closed terminal leave no partial trace or output file behind.
    korin::removeTemporariesOnSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return korin::runTool(args, std::cout, std::cerr);
}
