#pragma once

#include <filesystem>
#include <string>

#include <zip.h>

namespace quillory::decks {

// The functions of libzip the deck reader calls. On Linux the library is loaded when a deck is
// first read, not with the program: it brings OpenSSL's libcrypto along (for encrypted
// archives, which decks never are), and the resident program would carry both all day for the
// few decks a learner ever imports. Elsewhere it is linked as any library.
struct ZipLibrary {
    decltype(&::zip_discard) discard;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_code_zip) error_code_zip;
    decltype(&::zip_error_code_system) error_code_system;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_name_locate) name_locate;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_get_name) get_name;
    decltype(&::zip_source_file_create) source_file_create;

    // A source reading the file at `path`, whatever characters its name holds (on Windows,
    // through the library's wide-character source).
    zip_source_t* source_for(const std::filesystem::path& path, zip_error_t* error) const;
};

// The library, loaded once; null with `why` set when it cannot be. From any thread.
const ZipLibrary* zip_library(std::string& why);

}  // namespace quillory::decks
