#pragma once

#include "core/preferences.h"

#include <QTemporaryDir>

namespace merovox::testing {

struct ScratchFolder {
    QTemporaryDir folder;
};

// Preferences over a file of their own in a folder of their own, which goes with them: one per test
// function. `credentialService` names the credential store's service, so tests keep their secrets apart.
class ScratchPreferences final : private ScratchFolder, public Preferences {
public:
    explicit ScratchPreferences(const QString& credentialService)
        : Preferences(folder.filePath(QStringLiteral("preferences.ini")), credentialService) {}
};

} // namespace merovox::testing
