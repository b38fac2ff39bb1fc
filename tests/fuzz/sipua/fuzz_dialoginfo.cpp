// libFuzzer target: the readers of the line-state NOTIFY bodies (dialog-info+xml, reginfo+xml) on arbitrary
// input, and the state their documents build. A document that reads keeps to the reader's limits; the same
// document applied twice changes nothing the second time; a full document with no dialog leaves the line
// idle, one with no active registration offline.
#include <cstdint>
#include <cstdlib>
#include <sipua/internal/dialoginfo.h>
#include <sipua/internal/reginfo.h>

namespace sipua = merovox::sipua;

namespace {

void checkRegInfo(QByteArrayView body) {
    const auto document = sipua::readRegInfo(body);
    if (!document)
        return;
    if (body.size() > sipua::kMaxRegInfoBytes ||
        document->registrations.size() > sipua::kMaxRegInfoRegistrations)
        std::abort();
    sipua::RegInfoState state;
    const auto first = state.apply(*document);
    const auto registered = state.isRegistered();
    (void)state.apply(*document);
    if (state.isRegistered() != registered)
        std::abort();
    if (first == sipua::RegInfoState::Outcome::Applied && document->registrations.isEmpty() && registered != false)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRegInfo(body);
    const auto document = sipua::readDialogInfo(body);
    if (!document)
        return 0;
    if (body.size() > sipua::kMaxDialogInfoBytes || document->dialogs.size() > sipua::kMaxDialogInfoDialogs)
        std::abort();
    for (const sipua::DialogInfoEntry& dialog : document->dialogs)
        if (dialog.id.isEmpty())
            std::abort();

    sipua::DialogInfoState state;
    const auto first = state.apply(*document);
    const sipua::LineState line = state.lineState();
    (void)state.apply(*document);
    if (state.lineState() != line)
        std::abort();
    if (first == sipua::DialogInfoState::Outcome::Applied && document->dialogs.isEmpty() &&
        line != sipua::LineState::Idle)
        std::abort();
    return 0;
}
