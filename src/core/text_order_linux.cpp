// ICU's collation, case folding, normalisation and kana transliteration: the order and search
// of the language's own CLDR rules, from the system's ICU (which Qt links already).
#include <cstdint>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/text_order.hpp"

namespace quillory {
namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        // The cast matters where plain char is signed: the first byte of "é", 0xC3, would
        // otherwise be negative and pass as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The Turkic languages pair I with ı and İ with i; every other pairs I with i.
bool is_turkic(const icu::Locale& locale) {
    // getLanguage gives the language subtag alone, so "tr-TR" is matched as "tr".
    const std::string_view language = locale.getLanguage();
    return language == "tr" || language == "az";
}

// Holds what ICU offers for one language, loaded once by the constructor. A piece that fails to
// load is left null, and each method checks for that and does without it. Searching writes to
// `cache_` and both collators are used without a lock, so one object serves one caller at a time.
class IcuTextOrder final : public TextOrder {
public:
    explicit IcuTextOrder(std::string_view language) {
        UErrorCode status = U_ZERO_ERROR;
        locale_ = icu::Locale::forLanguageTag(icu::StringPiece(language.data(), static_cast<int32_t>(language.size())),
                                              status);
        if (U_FAILURE(status)) locale_ = icu::Locale::getRoot();
        turkic_ = is_turkic(locale_);
        // ICU calls do nothing when handed a status that already holds a failure, so it is reset
        // before each separate load. Without this a bad language tag would cost the collator too.
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(locale_, status));
        if (U_FAILURE(status)) collator_.reset();
        if (collator_) {
            // A clone, because the strength is a setting of the collator itself: `compare` needs
            // the full strength to order "a" before "ä", while `folded` asks only whether two
            // texts are the same base letters.
            primary_.reset(collator_->clone());
            if (primary_) primary_->setStrength(icu::Collator::PRIMARY);
        }
        status = U_ZERO_ERROR;
        nfc_ = icu::Normalizer2::getNFCInstance(status);
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        fold_ = icu::Normalizer2::getNFKCCasefoldInstance(status);
        // The three share one status, so they are kept or given up together.
        if (U_FAILURE(status)) nfc_ = nfd_ = fold_ = nullptr;
        status = U_ZERO_ERROR;
        kana_.reset(icu::Transliterator::createInstance("Hiragana-Katakana", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) kana_.reset();
    }

    int compare(std::string_view a, std::string_view b) override {
        if (!collator_) return a.compare(b);
        UErrorCode status = U_ZERO_ERROR;
        // UCOL_LESS, UCOL_EQUAL and UCOL_GREATER are -1, 0 and 1, which is the sign the interface
        // promises.
        return static_cast<int>(collator_->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                                       icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                                       status));
    }

    void search_form(std::string_view text, std::string& into) override {
        into.clear();
        // ASCII is composed already and has no accents, so it needs neither ICU nor the cache.
        if (is_ascii(text)) {
            for (const char c : text) append_ascii(c, into);
            return;
        }
        // Most texts are stored composed already: those are read straight from their bytes.
        UErrorCode status = U_ZERO_ERROR;
        const icu::StringPiece bytes(text.data(), static_cast<int32_t>(text.size()));
        // Without a normalizer, or when the check itself fails, the text is read as it stands
        // instead of being given up.
        if (nfc_ == nullptr || nfc_->isNormalizedUTF8(bytes, status) || U_FAILURE(status)) {
            const auto* data = reinterpret_cast<const uint8_t*>(text.data());
            const auto length = static_cast<int32_t>(text.size());
            for (int32_t i = 0; i < length;) {
                UChar32 c = 0;
                // U8_NEXT moves `i` past what it read even when that is invalid, so the loop
                // always ends; a negative `c` marks the invalid sequence.
                U8_NEXT(data, i, length, c);
                append(c < 0 ? 0xFFFD : c, into);
            }
            return;
        }
        status = U_ZERO_ERROR;
        // Composed first because folding goes character by character: "a" followed by U+0308 must
        // arrive as one ä for the language to judge it as a letter.
        const auto composed = nfc_->normalize(from_utf8(text), status);
        for (int32_t i = 0; i < composed.length();) {
            const UChar32 c = composed.char32At(i);
            // A character above U+FFFF takes two UTF-16 units, so the step is 1 or 2.
            i += U16_LENGTH(c);
            append(c, into);
        }
    }

private:
    static icu::UnicodeString from_utf8(std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    }

    void append(UChar32 c, std::string& into) {
        if (c < 0x80) {
            append_ascii(static_cast<char>(c), into);
        } else {
            into.append(folded(c));
        }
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

    // One character's search form, worked out once per language: folded case and width, kana
    // as katakana, and its accents dropped only where the language's collation does not tell
    // the accented letter from the bare one (German ä is an a; Swedish ä is a letter).
    const std::string& folded(UChar32 c) {
        const auto found = cache_.find(c);
        // References into an unordered_map stay good when it grows, so the returned string
        // outlives later insertions.
        if (found != cache_.end()) return found->second;
        icu::UnicodeString text(c);
        // The general folding turns İ into i and a separate dot above, which would not match a
        // typed "i".
        if (turkic_ && c == 0x0130) text = icu::UnicodeString(static_cast<UChar32>('i'));
        UErrorCode status = U_ZERO_ERROR;
        // This also expands and unifies forms: ß becomes "ss", and a full-width Ａ becomes "a".
        if (fold_ != nullptr) text = fold_->normalize(text, status);
        if (kana_) kana_->transliterate(text);
        if (nfd_ != nullptr && nfc_ != nullptr && primary_) {
            status = U_ZERO_ERROR;
            // Taken apart, ä is "a" and U+0308, so the mark can be left out on its own.
            const icu::UnicodeString decomposed = nfd_->normalize(text, status);
            icu::UnicodeString bare;
            for (int32_t i = 0; i < decomposed.length();) {
                const UChar32 part = decomposed.char32At(i);
                i += U16_LENGTH(part);
                // The kana's voicing marks make other sounds, never an accent to pass over.
                const bool voicing = part == 0x3099 || part == 0x309A;
                // The voicing marks are non-spacing marks to Unicode as well, so without the
                // exception ガ would lose its mark and become カ.
                if (voicing || u_charType(part) != U_NON_SPACING_MARK) bare.append(part);
            }
            // For ä, `bare` is "a". German finds the two equal at primary strength and takes "a";
            // Swedish finds them different and `text` stays "ä". When no mark was left out there
            // is nothing to compare. A failure in the steps before shows in `status` and keeps the
            // accents.
            if (bare != decomposed && primary_->compare(text, bare, status) == UCOL_EQUAL && U_SUCCESS(status)) {
                text = nfc_->normalize(bare, status);
            }
        }
        std::string utf8;
        text.toUTF8String(utf8);
        // Kept under the character as it came in, before any folding, since that is what the next
        // lookup asks for.
        return cache_.emplace(c, std::move(utf8)).first->second;
    }

    icu::Locale locale_;
    bool turkic_ = false;
    std::unique_ptr<icu::Collator> collator_;
    std::unique_ptr<icu::Collator> primary_;
    // The normalizers are ICU's own shared instances, never to be deleted, hence plain pointers.
    const icu::Normalizer2* nfc_ = nullptr;
    const icu::Normalizer2* nfd_ = nullptr;
    const icu::Normalizer2* fold_ = nullptr;
    std::unique_ptr<icu::Transliterator> kana_;
    // Gains one entry for each distinct non-ASCII character met, and none is dropped while the
    // object lives.
    std::unordered_map<UChar32, std::string> cache_;
};

}  // namespace

std::unique_ptr<TextOrder> make_text_order(std::string_view language) {
    return std::make_unique<IcuTextOrder>(language);
}

}  // namespace quillory
