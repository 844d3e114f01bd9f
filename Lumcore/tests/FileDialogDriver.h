#pragma once
// Drives the platform's file dialog (Qt's own, non-native) from a timer while a test waits in it:
// types a name, picks a file type, presses a button.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lw::test
{

using Step = std::function<bool(QFileDialog*)>;

inline QFileDialog* RunningDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto* fd = top->findChild<QFileDialog*>(); fd && fd->isVisible())
            return fd;
    }
    return nullptr;
}

// Acts on the running file dialog from a timer, one step after the other (a step answering false
// is tried again); a dialog still running after the time-out is cancelled.
class Driver
{
  public:
    explicit Driver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    bool Done() const { return m_next == m_steps.size(); }

  private:
    void Tick()
    {
        QFileDialog* fd = RunningDialog();
        if (!fd)
            return;
        if (++m_ticks > 1000) {
            m_timer.stop();
            fd->reject();
            return;
        }
        // A dialog that a step accepted or cancelled is not acted on again.
        if (fd == m_finished)
            return;
        if (m_next < m_steps.size() && m_steps[m_next](fd)) {
            ++m_next;
            if (!fd->isVisible())
                m_finished = fd;
        }
        if (Done())
            m_timer.stop();
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int m_ticks = 0;
    QPointer<QFileDialog> m_finished;
    QTimer m_timer;
};

inline Step Type(const std::string& text)
{
    return [text](QFileDialog* fd) {
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return false;
        edit->setText(QString::fromStdString(text));
        return true;
    };
}

inline Step Press(QDialogButtonBox::ButtonRole role)
{
    return [role](QFileDialog* fd) {
        auto* box = fd->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!box)
            return false;
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == role && b->isEnabled()) {
                b->click();
                return true;
            }
        }
        return false;
    };
}

inline Step PickType(int index)
{
    return [index](QFileDialog* fd) {
        auto* combo = fd->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!combo || index >= combo->count())
            return false;
        combo->setCurrentIndex(index);
        return true;
    };
}

} // namespace lw::test
