#pragma once

#include <QListWidget>
#include <QString>

namespace korin {

/// The example programs built into the workbench, by name; activating one (double-click, Enter)
/// offers its text for the source pane.
class ExamplesList : public QListWidget {
    Q_OBJECT

public:
    /// Where the examples are among the window's resources.
    static constexpr const char* kDirectory = ":/examples";

    explicit ExamplesList(QWidget* parent);

    /// The pane text of the example `name` (its file name without ".txt"); empty when there is
    /// no such example.
    static QString textOf(const QString& name);

signals:
    void chosen(const QString& name, const QString& paneText);

protected:
    void changeEvent(QEvent* event) override;

private:
    /// As high as all the examples need, at the current font.
    void fitRows();
};

} // namespace korin
