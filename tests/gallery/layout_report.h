#pragma once

#include <QByteArray>

class QQuickWindow;

// Describes, as JSON, every item of the window whose objectName starts with "control:": its rectangle in the
// window and each visible descendant that reaches outside it (text that overflows, a misplaced icon).
QByteArray layoutReport(QQuickWindow& window);
