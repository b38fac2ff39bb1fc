/*
 * Reads candidate attributes into fields and picks the default among them, by filtering on
 * component and transport and then comparing ranks.
 */
#include "icecandidate.h"

#include <QtCore/QStringList>
#include <tuple>

namespace merovox::media::ice {

namespace {

constexpr int RtpComponent = 1;

int typePreference(const QString& type) {
    if (type == QLatin1String("relay"))
        return 3;
    if (type == QLatin1String("srflx") || type == QLatin1String("prflx"))
        return 2;
    // Host and any unknown type share the lowest preference.
    return 1;
}

auto rank(const Candidate& candidate) {
    // Tuples compare from the left, so an IPv4 host (true, 1, ...) beats an IPv6 relay (false, 3,
    // ...) whatever their priorities.
    return std::tuple(!candidate.isIpv6(), typePreference(candidate.type), candidate.priority);
}

} // namespace

std::optional<Candidate> parseCandidate(const QString& value) {
    // foundation component transport priority address port "typ" type *(extension)
    const QStringList fields = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The type is field 7, so eight fields are the minimum; extensions after it are ignored.
    if (fields.size() < 8 || fields[6] != QLatin1String("typ"))
        return std::nullopt;
    bool componentRead = false;
    bool priorityRead = false;
    bool portRead = false;
    Candidate candidate;
    candidate.component = fields[1].toInt(&componentRead);
    // Upper case lets "udp" pass the comparison in defaultCandidate.
    candidate.transport = fields[2].toUpper();
    candidate.priority = fields[3].toUInt(&priorityRead);
    candidate.address = fields[4];
    candidate.port = fields[5].toInt(&portRead);
    candidate.type = fields[7];
    if (!componentRead || !priorityRead || !portRead || candidate.port < 1 || candidate.port > 65535)
        return std::nullopt;
    return candidate;
}

std::optional<Candidate> defaultCandidate(const QList<Candidate>& candidates) {
    std::optional<Candidate> chosen;
    for (const Candidate& candidate : candidates) {
        if (candidate.component != RtpComponent || candidate.transport != QLatin1String("UDP"))
            continue;
        // The strict comparison keeps the earlier candidate on a tie.
        if (!chosen || rank(candidate) > rank(*chosen))
            chosen = candidate;
    }
    return chosen;
}

} // namespace merovox::media::ice
