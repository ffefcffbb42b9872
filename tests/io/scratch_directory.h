#pragma once

#include "io/file_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace korin {

inline std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

/// A fresh, empty directory for each test, removed after it. Its name holds the process, since
/// the same test may run in other processes at the same time (on another engine, say).
class ScratchDirectory : public ::testing::Test {
protected:
    ScratchDirectory() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("korin_") + std::to_string(::getpid()) + "_" + test->test_suite_name() +
               "_" + test->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ScratchDirectory() override {
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(dir);
    }

    /// Every name in the directory, sorted: no temporary file may stay behind.
    /// The names in the directory but the lock file of a set's writers and readers.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename() != kLockFile) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir;
};

/// A small tmpfs mounted for the life of the object, to fill up or make read-only; `mounted`
/// is false where the test may not mount one (no root, a container without the right).
class SmallFileSystem {
public:
    SmallFileSystem(std::filesystem::path where, const char* options) : at(std::move(where)) {
        std::filesystem::create_directories(at);
        mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~SmallFileSystem() {
        if (mounted) {
            ::umount2(at.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    /// Makes it read-only; false where the system refuses.
    bool makeReadOnly() const {
        return ::mount("tmpfs", at.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    std::filesystem::path at;
    bool mounted = false;
};

} // namespace korin
