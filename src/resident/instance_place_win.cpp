#include <string>

#include "core/instance_name.hpp"
#include "core/utf8.hpp"
#include "platform/data_folder.hpp"
#include "resident/single_instance.hpp"

namespace quillory::shell {

// The pipe's name carries the user's SID and the log-on session, and the server takes only
// this user's connections (UserAccessOption); the lock file lies in the user's own profile.
// Any account may still create a pipe of that name first: the name is held before listening,
// and a launch checks who answers before handing over.
Result<InstancePlace> instance_place() {
    const auto pipe = instance_pipe_name();
    if (!pipe) return fail(pipe.error());
    const auto data = platform::app_data_folder();
    if (!data) return fail(data.error());
    return InstancePlace{QString::fromStdWString(*pipe),
                         QString::fromStdString(path_to_utf8(*data / "instance.lock")),
                         QString::fromStdWString(*pipe + L"-windows")};
}

}  // namespace quillory::shell
