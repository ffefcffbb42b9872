#pragma once

#include "editor/live_check.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <optional>
#include <vector>

namespace korin {

class SourceEditor;
class StatusLine;

/// Assembles the pane's text in memory a moment after typing stops, into a machine of its own:
/// no file is written and the workbench's machine is neither read nor changed, so this also
/// runs during a run. Every error gets a wavy underline under the token it points at, and the
/// status line shows the first; without one it tells how many words the program has.
class LiveErrors : public QObject {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 300;
    static constexpr const char* kSelectionGroup = "liveErrors";

    LiveErrors(SourceEditor* pane, StatusLine* status);

    /// Checks the pane's text now (the timer does so after typing stops).
    void checkNow();

    /// The latest check's assembly, with its labels; null before the first check.
    const AssemblyResult* latest() const;

private:
    void underline(const std::vector<Diagnostic>& errors);

    SourceEditor* pane_;
    StatusLine* status_;
    QTimer timer_;
    LiveChecker checker_;
    std::optional<LiveStatus> latest_;
    std::optional<QByteArray> checked_; ///< the source of the latest check
};

} // namespace korin
