#include <QStandardPaths>

#include "quillory/identity.hpp"
#include "shell/data_folder.hpp"

namespace quillory::shell {

Result<std::filesystem::path> app_data_folder() {
    // $XDG_DATA_HOME, or ~/.local/share when it is not set.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return fail("no folder for application data could be found");
    }
    return std::filesystem::path(base.toStdString()) / std::string(identity::identifier);
}

}  // namespace quillory::shell
