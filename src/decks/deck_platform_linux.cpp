/*
 * Gives decks their Linux file-system, process and text-ordering support. A new copy's folder is
 * built in steps: the base comes from the environment, the shared parent is created and
 * restricted, then a unique child named after the running process is made inside it. Because the
 * process id is part of that name, a later run can test whether the owner still lives. Text
 * comparison stands apart from this and goes through ICU in UTF-16.
 */
#include <signal.h>
#include <unistd.h>
#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "decks/deck_platform.hpp"
#include "quillory/identity.hpp"

namespace quillory::decks {
namespace {

// An environment variable naming an absolute folder (a relative one is invalid), or none.
std::filesystem::path absolute_from(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

std::u16string utf16_of(std::string_view text) {
    std::u16string out(text.size(), u'\0');  // UTF-16 never needs more units than UTF-8 bytes
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Text that is all ASCII fills the buffer exactly, leaving no room for a terminator; ICU
    // reports that as a warning, which U_FAILURE does not count.
    u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::filesystem::path private_copies_folder(std::error_code& error) {
    std::filesystem::path base = absolute_from("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::filesystem::path home = absolute_from("HOME");
        if (!home.empty()) base = home / ".cache";
    }
    // Reached only when neither XDG_CACHE_HOME nor HOME holds an absolute path.
    if (base.empty()) base = absolute_from("XDG_RUNTIME_DIR");
    if (base.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return {};
    }
    return base / identity::identifier / "deck-copies";
}

std::string private_copy_prefix(std::uint64_t process) { return "quillory-deck-" + std::to_string(process) + "-"; }

std::uint64_t this_process_id() { return static_cast<std::uint64_t>(::getpid()); }

bool process_runs(std::uint64_t process) {
    // EPERM: it runs, as another user's.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}

std::filesystem::path make_private_temp_folder(std::error_code& error) {
    // `error` must come in clear: the lookup sets it on failure but does not reset it on success.
    const std::filesystem::path folder = private_copies_folder(error);
    if (error) return {};
    std::filesystem::create_directories(folder, error);
    if (error) return {};
    // Only this user may look into the folder of copies, whatever the umask made of it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error) return {};
    // mkdtemp overwrites the six X's in place, so process 4321 yields "quillory-deck-4321-" plus
    // six characters, and `pattern` then holds the finished path.
    std::string pattern = (folder / (private_copy_prefix(this_process_id()) + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
        error = std::error_code(errno, std::system_category());
        return {};
    }
    return pattern;
}

int compare_case_folded(std::string_view a, std::string_view b) {
    const std::u16string left = utf16_of(a);
    const std::u16string right = utf16_of(b);
    UErrorCode status = U_ZERO_ERROR;
    // Code point order matters beyond U+FFFF: by plain UTF-16 units U+20000 (D840 DC00) would sort
    // before U+FF41.
    const std::int32_t order =
        u_strCaseCompare(left.data(), static_cast<std::int32_t>(left.size()), right.data(),
                         static_cast<std::int32_t>(right.size()), U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    if (U_FAILURE(status)) return a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace quillory::decks
