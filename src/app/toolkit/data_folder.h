// The per-user data folder: the generic data location ($XDG_DATA_HOME, normally ~/.local/share) plus
// "ZorviFtp", or the temporary folder plus "ZorviFtp" when there is no data location.
#pragma once

#include <QString>

namespace zorviftp::app {

// The data folder of this user; it is not created here.
[[nodiscard]] QString dataFolderPath();

// The same rule for a given generic data location (empty: there is none).
[[nodiscard]] QString dataFolderPathIn(const QString& genericDataLocation);

} // namespace zorviftp::app
