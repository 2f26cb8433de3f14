/*
 * Joins the platform's data folder with the application identifier and makes sure the result
 * exists before handing it out.
 */
#include "platform/data_folder.hpp"

#include <system_error>

#include "core/utf8.hpp"
#include "quillory/identity.hpp"

namespace quillory::platform {

Result<std::filesystem::path> app_data_folder() {
    auto home = data_home();
    if (!home) return std::move(home).take_error();
    auto folder = *home / path_from_utf8(identity::identifier);
    std::error_code error;
    // A folder that is already there sets no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return fail("cannot create the data folder " + path_to_utf8(folder) + ": " + error.message());
    }
    return folder;
}

}  // namespace quillory::platform
