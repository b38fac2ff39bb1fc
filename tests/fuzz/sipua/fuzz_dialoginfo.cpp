// libFuzzer target: the dialog-info+xml reader on arbitrary NOTIFY bodies, and the state its documents build.
// A document that reads keeps to the reader's limits; the same document applied twice changes nothing the
// second time; a full document with no dialog leaves the line idle.
#include <cstdint>
#include <cstdlib>
#include <sipua/dialoginfo.h>

namespace sipua = merovox::sipua;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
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
    if (first == sipua::DialogInfoState::Outcome::Applied &&
        state.apply(*document) != sipua::DialogInfoState::Outcome::Ignored)
        std::abort();
    if (state.lineState() != line)
        std::abort();
    if (first == sipua::DialogInfoState::Outcome::Applied && document->dialogs.isEmpty() &&
        line != sipua::LineState::Idle)
        std::abort();
    return 0;
}
