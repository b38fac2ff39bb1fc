#pragma once

#include "eventxml.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace merovox::sipua {

// One <registration> of a reginfo document (RFC 3680 section 5.3): an address of record and whether any
// device is registered with it.
struct RegistrationEntry {
    enum class Phase { Init, Active, Terminated };

    QString id;
    QString aor;
    Phase phase = Phase::Init;
};

// An application/reginfo+xml body.
struct RegInfoDocument {
    quint32 version = 0;
    bool fullState = true;
    QList<RegistrationEntry> registrations;
};

// Reads a NOTIFY body of the registration event package, under the same rules as readDialogInfo: at most
// kMaxRegInfoBytes, no DTD, well-formed, version and state on the root, at most kMaxRegInfoRegistrations.
// Contacts are not read: the registration's own state says whether any is active.
std::optional<RegInfoDocument> readRegInfo(QByteArrayView body);

inline constexpr qsizetype kMaxRegInfoBytes = 64 * 1024;
inline constexpr int kMaxRegInfoRegistrations = 16;

// The registrations of one subscription as its documents build them up: a full document replaces what is
// known, a partial one the registrations it names. Versions are checked by DocumentVersions.
class RegInfoState {
public:
    using Outcome = DocumentVersions::Outcome;

    Outcome apply(const RegInfoDocument& document);
    // An empty NOTIFY: the notifier has no registration of the address to tell of (Kamailio's, for an
    // address that has not registered since it started).
    void applyNothingRegistered();
    void reset();

    // Whether a device is registered; nullopt before the first document.
    std::optional<bool> isRegistered() const;

private:
    DocumentVersions m_versions;
    std::map<QString, RegistrationEntry::Phase> m_registrations;
    bool m_toldNothing = false;
};

} // namespace merovox::sipua
