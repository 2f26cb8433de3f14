/*
 * Binds libzip at run time, so a missing or unsuitable library reaches the caller as a reason in
 * text. The first call of zip_library runs load, which opens the shared object and fills a table
 * of function pointers. The outcome, good or bad, stays in one static that later calls share, and
 * source_for goes through the same table.
 */
#include <dlfcn.h>

#include <memory>

#include "decks/zip_library.hpp"

namespace quillory::decks {
namespace {

// The shared object a program linked against libzip would load: its major version, so an
// incompatible one is never taken.
constexpr const char* library_file = "libzip.so.4";

// Loaded for good: the functions are used until the program ends.
struct Loaded {
    ZipLibrary functions{};
    std::string why;
    bool ok = false;
};

template <class Function>
bool resolve(void* handle, const char* name, Function& into) {
    void* found = dlsym(handle, name);
    if (found == nullptr) return false;
    // dlsym answers an object pointer; POSIX guarantees it converts to the function's type.
    into = reinterpret_cast<Function>(found);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return true;
}

Loaded load() {
    Loaded loaded;
    // RTLD_NOW resolves the library's own undefined symbols here, so a broken dependency fails at
    // this call and not in the middle of reading a deck.
    void* handle = dlopen(library_file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        loaded.why = error != nullptr ? error : std::string("cannot load ") + library_file;
        return loaded;
    }
    ZipLibrary& f = loaded.functions;
    // The chain stops at the first name not found and leaves the later pointers null, so the table
    // may be used only once ok is set.
    const bool all = resolve(handle, "zip_discard", f.discard) && resolve(handle, "zip_fclose", f.fclose) &&
                     resolve(handle, "zip_error_init", f.error_init) && resolve(handle, "zip_error_fini", f.error_fini) &&
                     resolve(handle, "zip_error_code_zip", f.error_code_zip) &&
                     resolve(handle, "zip_error_code_system", f.error_code_system) &&
                     resolve(handle, "zip_stat_init", f.stat_init) && resolve(handle, "zip_stat_index", f.stat_index) &&
                     resolve(handle, "zip_fopen_index", f.fopen_index) && resolve(handle, "zip_fread", f.fread) &&
                     resolve(handle, "zip_name_locate", f.name_locate) &&
                     resolve(handle, "zip_open_from_source", f.open_from_source) &&
                     resolve(handle, "zip_source_free", f.source_free) &&
                     resolve(handle, "zip_get_num_entries", f.get_num_entries) &&
                     resolve(handle, "zip_get_name", f.get_name) &&
                     resolve(handle, "zip_source_file_create", f.source_file_create);
    if (!all) {
        loaded.why = std::string(library_file) + " lacks a function the deck reader needs";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

zip_source_t* ZipLibrary::source_for(const std::filesystem::path& path, zip_error_t* error) const {
    // Starts at byte 0; a length of -1 takes everything to the end of the file.
    return source_file_create(path.c_str(), 0, -1, error);
}

const ZipLibrary* zip_library(std::string& why) {
    // Initialised once, even with several threads calling. A failed load is therefore not tried
    // again.
    static const Loaded loaded = load();
    if (!loaded.ok) {
        why = loaded.why;
        return nullptr;
    }
    return &loaded.functions;
}

}  // namespace quillory::decks
