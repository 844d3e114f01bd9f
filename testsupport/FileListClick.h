#pragma once
// A file of a file dialog's list clicked with the left button: a press and a release sent to the
// list's viewport at the file's place.

#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QMouseEvent>

namespace lw::uitest
{

// False when the list does not show the file (yet).
inline bool ClickFileInList(QFileDialog* fd, const QString& name)
{
    auto* list = fd->findChild<QListView*>(QStringLiteral("listView"));
    if (!list || !list->model())
        return false;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
        const QModelIndex item = list->model()->index(row, 0, root);
        if (item.data().toString() != name)
            continue;
        const QPoint at = list->visualRect(item).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent click(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &click);
        }
        return true;
    }
    return false;
}

} // namespace lw::uitest
