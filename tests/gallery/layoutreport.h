#pragma once

#include <QByteArray>

class QQuickWindow;

// Describes, as JSON, every item of the window whose objectName starts with "control:" and every open popup
// of its overlay (a dialog, a message bar): its rectangle in the window (a popup's is its card) and each
// visible descendant that reaches outside it (text that overflows, a misplaced icon, content hanging below a
// card). A popup also gives the height its card needs to hold its content ("requiredHeight").
QByteArray layoutReport(QQuickWindow& window);

// Whether every open popup has finished its entry transition.
bool popupsSettled(QQuickWindow& window);
