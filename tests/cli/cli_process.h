#pragma once

// Starts the built korin-cli on fixture programs in a scratch directory of the test's own and
// collects what a user or grader sees: exit status, standard error, standard output, files.

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace korin {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    int signal = 0; ///< the signal that ended the run, if one did
    std::string out;
    std::string err;
};

inline std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// How korin-cli is started.
struct Launch {
    std::string stdoutFile;  ///< empty: a file of the test's, read back into Outcome::out
    fs::path cwd;            ///< empty: the test's own working directory
    bool closedPipe = false; ///< standard output is a pipe whose reader has gone
    std::string tag;         ///< tells apart the output files of runs at the same time
};

class KorinCli : public testing::Test {
protected:
    KorinCli() {
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("korin-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
    }
    ~KorinCli() override { fs::remove_all(dir); }

    /// Copies a fixture into the test's own directory and gives its path there.
    std::string fixture(std::string_view name) const {
        const fs::path copy = dir / name;
        fs::copy_file(fs::path(KORIN_CLI_FIXTURES) / name, copy);
        return copy.string();
    }

    /// Writes `text` into a new file of the test's directory and gives its path.
    std::string file(std::string_view name, std::string_view text) const {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    /// Starts korin-cli with `args`; `finish` waits for it.
    pid_t start(std::vector<std::string> args, const Launch& launch = {}) const {
        const std::string outFile = launch.stdoutFile.empty()
                                        ? (dir / ("stdout" + launch.tag)).string()
                                        : launch.stdoutFile;
        const std::string errFile = (dir / ("stderr" + launch.tag)).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::array<int, 2> pipe{-1, -1};
        if (launch.closedPipe) {
            EXPECT_EQ(::pipe(pipe.data()), 0);
            ::close(pipe[0]);
            posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (!launch.cwd.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
        }
        // Whatever this process does with SIGPIPE, the tool starts with the default.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        args.insert(args.begin(), KORIN_CLI);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, KORIN_CLI, &actions, &attributes, argv.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (launch.closedPipe) {
            ::close(pipe[1]);
        }
        return pid;
    }

    /// Waits for a run that `start` began; a run killed by a signal has status -1.
    Outcome finish(pid_t pid, const Launch& launch = {}) const {
        Outcome outcome;
        int wait = 0;
        if (pid > 0 && ::waitpid(pid, &wait, 0) == pid) {
            outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
            outcome.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
        }
        if (launch.stdoutFile.empty() && !launch.closedPipe) {
            const fs::path outFile = dir / ("stdout" + launch.tag);
            outcome.out = contents(outFile);
            fs::remove(outFile);
        }
        const fs::path errFile = dir / ("stderr" + launch.tag);
        outcome.err = contents(errFile);
        fs::remove(errFile);
        return outcome;
    }

    Outcome cli(std::vector<std::string> args, const Launch& launch = {}) const {
        return finish(start(std::move(args), launch), launch);
    }

    /// The names of the files in the test's directory.
    /// The names in the test's directory but the lock file of the output files' folder.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            if (entry.path().filename() != ".korin-lock") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

} // namespace korin
