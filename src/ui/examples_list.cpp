/*
 * Fills a list from the text files of a resource directory and, when an item is activated, reads
 * that file and emits its converted text.
 */
#include "ui/examples_list.h"

#include "ui/control_descriptions.h"
#include "ui/source_text.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace korin {

ExamplesList::ExamplesList(QWidget* parent) : QListWidget(parent) {
    setObjectName("examplesList");
    describe(this, "Examples",
             "Example programs; Enter or a double-click loads the selected one into the source "
             "pane");
    const QStringList files = QDir(kDirectory).entryList({"*.txt"}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // Removes just the last suffix: "a.b.txt" is listed as "a.b", and textOf gets the file
        // name back by adding ".txt".
        addItem(QFileInfo(file).completeBaseName());
    }
    setCurrentRow(0);
    fitRows();
    connect(this, &QListWidget::itemActivated, this, [this](const QListWidgetItem* item) {
        emit chosen(item->text(), textOf(item->text()));
    });
}

void ExamplesList::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitRows();
    }
}

void ExamplesList::fitRows() {
    // Takes the first row's height for all: 5 rows of 18 pixels and a frame of 1 give 92.
    setMaximumHeight(sizeHintForRow(0) * std::max(count(), 1) + 2 * frameWidth());
}

QString ExamplesList::textOf(const QString& name) {
    QFile file(QDir(kDirectory).filePath(name + ".txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return toPaneText(fromWindows1252(file.readAll()));
}

} // namespace korin
