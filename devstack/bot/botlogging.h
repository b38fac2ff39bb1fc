#pragma once

#include <QLoggingCategory>

namespace merovox::bot {

// What the bot does with its calls, and the agent's errors: "merovox.bot".
Q_DECLARE_LOGGING_CATEGORY(lcBot)

} // namespace merovox::bot
