/*
 * Splits parameter text into lower-cased names and values that keep their quotes; the quotes come
 * off only when a value is looked up.
 */
#include "headerparams.h"

#include "headerscan.h"
#include "headertext.h"

namespace merovox::sipua {

HeaderParams HeaderParams::parse(QByteArrayView text) {
    HeaderParams params;
    forEachOutside(text, ';', [&](QByteArrayView part) {
        part = part.trimmed();
        if (part.isEmpty())
            return true;
        const qsizetype eq = part.indexOf('=');
        QByteArray name = (eq < 0 ? part : part.first(eq)).trimmed().toByteArray().toLower();
        if (eq < 0) {
            params.m_params.append(std::move(name), QByteArray());
        } else {
            QByteArray value = part.sliced(eq + 1).trimmed().toByteArray();
            // A null value stands for a parameter without '=', so an empty one is stored as
            // non-null: "b" and "b=" stay distinct.
            params.m_params.append(std::move(name), value.isNull() ? QByteArray("") : value);
        }
        return true;
    });
    return params;
}

QByteArray HeaderParams::value(QByteArrayView name) const {
    return unquote(m_params.value(name));
}

} // namespace merovox::sipua
