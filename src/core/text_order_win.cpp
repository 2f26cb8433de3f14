// Windows' own national language support: the system's sort keys, linguistic casing and
// accent-blind comparison for the language, with nothing to ship beside the program.
#include <windows.h>

#include <string>
#include <unordered_map>

#include "core/text_order.hpp"

namespace quillory {
namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        // The cast matters because plain char is signed here by default: a byte such as 0xC3 would
        // be negative and pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::wstring widen(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // the call.
    if (text.empty()) return {};
    // The first call only measures and the second fills. With no flags set, invalid bytes are
    // replaced instead of failing the call.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

void append_narrow(const std::wstring& wide, std::string& into) {
    if (wide.empty()) return;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    const std::size_t at = into.size();
    // Grown by exactly the measured size, so what `into` already held stays in front. The length
    // is passed explicitly, so no terminating null is counted or written.
    into.resize(at + static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), into.data() + at, size, nullptr,
                        nullptr);
}

// Keeps only the locale's name, the Turkic flag and the cache; the system is asked by name at each
// call. Searching writes to `cache_` without a lock, so one object serves one caller at a time.
class WindowsTextOrder final : public TextOrder {
public:
    explicit WindowsTextOrder(std::string_view language) : locale_(widen(language)) {
        // An empty name stands for "no known language" from here on, and `name` turns it into the
        // invariant locale.
        if (locale_.empty() || IsValidLocaleName(locale_.c_str()) == FALSE) locale_.clear();
        const std::wstring_view tag = locale_;
        // Read after the name may have been cleared, so a tag the system rejects gets the ordinary
        // casing of I.
        turkic_ = tag.substr(0, 2) == L"tr" || tag.substr(0, 2) == L"az";
    }

    int compare(std::string_view a, std::string_view b) override {
        const std::wstring wide_a = widen(a);
        const std::wstring wide_b = widen(b);
        const int order = CompareStringEx(name(), 0, wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                          static_cast<int>(wide_b.size()), nullptr, nullptr, 0);
        if (order == 0) return a.compare(b);  // a failure orders by the bytes
        // The call answers 1, 2 or 3 for less, equal and greater; taking away CSTR_EQUAL, which is
        // 2, gives -1, 0 or 1.
        return order - CSTR_EQUAL;
    }

    void search_form(std::string_view text, std::string& into) override {
        into.clear();
        if (is_ascii(text)) {
            for (const char c : text) append_ascii(c, into);
            return;
        }
        // Composed first because folding goes character by character: "a" followed by U+0308 must
        // arrive as one ä for the language to judge it as a letter.
        const std::wstring composed = map(MAP_PRECOMPOSED, widen(text));
        for (std::size_t i = 0; i < composed.size();) {
            // A character above U+FFFF is two units and must be folded whole. A high surrogate at
            // the very end has no partner and goes alone.
            const bool pair = IS_HIGH_SURROGATE(composed[i]) && i + 1 < composed.size();
            const std::wstring one = composed.substr(i, pair ? 2 : 1);
            i += one.size();
            if (one[0] < 0x80) {
                append_ascii(static_cast<char>(one[0]), into);
            } else {
                into.append(folded(one));
            }
        }
    }

private:
    [[nodiscard]] const wchar_t* name() const { return locale_.empty() ? LOCALE_NAME_INVARIANT : locale_.c_str(); }

    // Measures, then fills, as `widen` does. A failure hands the text back unchanged, so a search
    // form loses some folding but never the character.
    static std::wstring map(DWORD flags, const std::wstring& text) {
        if (text.empty()) return text;
        const int size = FoldStringW(flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (size <= 0) return text;
        std::wstring out(static_cast<std::size_t>(size), L'\0');
        FoldStringW(flags, text.data(), static_cast<int>(text.size()), out.data(), size);
        return out;
    }

    // The same two calls as `map`, but following the rules of the locale that `name` gives.
    [[nodiscard]] std::wstring lc_map(DWORD flags, const std::wstring& text) const {
        const int size =
            LCMapStringEx(name(), flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
        if (size <= 0) return text;
        std::wstring out(static_cast<std::size_t>(size), L'\0');
        LCMapStringEx(name(), flags, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr, 0);
        return out;
    }

    void append_ascii(char c, std::string& into) const {
        if (c >= 'A' && c <= 'Z') {
            if (turkic_ && c == 'I') {
                into.append("\u0131");
            } else {
                into.push_back(static_cast<char>(c - 'A' + 'a'));
            }
        } else {
            into.push_back(c);
        }
    }

    // One character's search form, worked out once per language, as on Linux: lower case as
    // the language writes it, kana as katakana, and its accents dropped only where the language
    // does not tell the accented letter from the bare one.
    const std::string& folded(const std::wstring& one) {
        const auto found = cache_.find(one);
        if (found != cache_.end()) return found->second;
        // Linguistic casing makes the locale's own rules apply, so Turkish İ becomes a plain i.
        std::wstring text = lc_map(LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, one);
        // Full case folding, which the system's casing lacks: ß is ss, a final sigma a sigma.
        if (text == L"\u00df") text = L"ss";
        if (text == L"\u03c2") text = L"\u03c3";
        text = lc_map(LCMAP_KATAKANA, text);
        // Taken apart, ä is "a" and U+0308, so the mark can be left out on its own.
        const std::wstring decomposed = map(MAP_COMPOSITE, text);
        std::wstring bare;
        for (const wchar_t part : decomposed) {
            // Starts at zero so that a unit whose type cannot be read counts as no mark and is
            // kept.
            WORD type = 0;
            GetStringTypeW(CT_CTYPE3, &part, 1, &type);
            // The kana's voicing marks make other sounds, never an accent to pass over.
            const bool voicing = part == 0x3099 || part == 0x309A;
            if (voicing || (type & C3_NONSPACING) == 0) bare.push_back(part);
        }
        // For ä, `bare` is "a". German finds the two equal once diacritics are ignored and takes
        // "a"; Swedish counts ä as a letter, finds them different and keeps it. When no mark was
        // left out there is nothing to compare, and a failed comparison, which is 0, keeps the
        // accents.
        if (bare != decomposed &&
            CompareStringEx(name(), LINGUISTIC_IGNOREDIACRITIC | LINGUISTIC_IGNORECASE, text.data(),
                            static_cast<int>(text.size()), bare.data(), static_cast<int>(bare.size()), nullptr, nullptr,
                            0) == CSTR_EQUAL) {
            text = map(MAP_PRECOMPOSED, bare);
        }
        std::string utf8;
        append_narrow(text, utf8);
        // Kept under the character as it came in. References into an unordered_map stay good when
        // it grows, so the returned string outlives later insertions.
        return cache_.emplace(one, std::move(utf8)).first->second;
    }

    std::wstring locale_;
    bool turkic_ = false;
    // The key is a string because a character can be two UTF-16 units. No entry is dropped while
    // the object lives.
    std::unordered_map<std::wstring, std::string> cache_;
};

}  // namespace

std::unique_ptr<TextOrder> make_text_order(std::string_view language) {
    return std::make_unique<WindowsTextOrder>(language);
}

}  // namespace quillory
