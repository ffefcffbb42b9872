#pragma once

#include <filesystem>

// The temporary files of every writer here are named after their target, this host and this
// process, so that what a crash or kill -9 leaves behind can be told from the files of a
// process still at work, and removed by a later write.
namespace korin {

/// The name of a new temporary file for `target`: in the target's directory, hidden, of the
/// form ".NAME.korin-HOST-PID-XXXXXXXX" (HOST this host's name in letters and digits, at most
/// 16 of them; eight random letters or digits last).
std::filesystem::path temporaryName(const std::filesystem::path& target);

/// Removes from `directory` the regular files named as temporaryName() names them whose process
/// on this host has gone. Files of other hosts, of live processes and of any other name stay.
/// Gives how many it removed.
int removeStaleTemporaries(const std::filesystem::path& directory);

/// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary files this process has made
/// and not yet renamed over their targets, then end the process as the signal would have (so
/// its parent sees the signal). A signal the process ignores (nohup) stays ignored. For main.
void removeTemporariesOnSignals();

} // namespace korin
