// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

// What screen readers hear of Kadrello beyond what Qt tells them by itself.
namespace Zugang {
// Registers the accessibility of Kadrello's own widgets with Qt: a window that is a plain widget as a window
// (Qt would call it a "filler", and a screen reader then finds no active window and says nothing), the panels
// as groupings named by their headline, the screen stacks as nothing of their own, and the announcements as
// notifications. The first call does it; later calls do nothing.
void melde();
} // namespace Zugang

// Says short texts to the screen reader. A label that changes is not read out (Orca reads only what has the
// focus), and Qt 6.4 has no announcement of its own; what Orca reads out is a notification that appears.
// So each text becomes a notification object of its own, shown for a while and never painted. GUI thread.
class Ansager : public QWidget {
    Q_OBJECT

public:
    explicit Ansager(QWidget* parent);
    void sage(const QString& text);
    // What was said so far, oldest first.
    const QStringList& gesagt() const { return m_gesagt; }

private:
    QStringList m_gesagt;
};
