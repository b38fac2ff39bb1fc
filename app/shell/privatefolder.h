#pragma once

#include <QString>

namespace merovox {

// Why `folder` is no place for files that only this user may reach, or an empty text when it is one: it must
// be a folder itself (not a link to one), owned by this user, with no permission for anybody else.
QString privateFolderProblem(const QString& folder);

} // namespace merovox
