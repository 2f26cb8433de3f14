/*
 * Fills the same table from a libzip linked into the program, so nothing is looked up and the
 * reason stays untouched. source_for bypasses the table because Windows paths are wide strings.
 */
#include "decks/zip_library.hpp"

namespace quillory::decks {

zip_source_t* ZipLibrary::source_for(const std::filesystem::path& path, zip_error_t* error) const {
    return zip_source_win32w_create(path.c_str(), 0, -1, error);
}

const ZipLibrary* zip_library(std::string& /*why*/) {
    // Filled by position: swapping two entries of one type, such as the two error codes, would
    // still compile.
    static const ZipLibrary linked{
        &::zip_discard,      &::zip_fclose,          &::zip_error_init,         &::zip_error_fini,
        &::zip_error_code_zip, &::zip_error_code_system, &::zip_stat_init,     &::zip_stat_index,
        &::zip_fopen_index,  &::zip_fread,           &::zip_name_locate,        &::zip_open_from_source,
        &::zip_source_free,  &::zip_get_num_entries, &::zip_get_name,           &::zip_source_file_create,
    };
    return &linked;
}

}  // namespace quillory::decks
