// Deck fields a stranger may write to make cleaning slow, each cleaned once: the time and the
// peak memory of field_text and cloze_text on 16 MB of sound references, of openings never
// closed, of nested deletions, and on the HTML a raw field's bound still lets through; then the
// time of everyday fields and of NFC. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "core/unicode_text.hpp"
#include "decks/field_text.hpp"

namespace {

using quillory::decks::cloze_text;
using quillory::decks::field_text;

// The process's peak resident memory since the last reset, in MiB.
double peak_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The number after the six-character label is in kB; stod skips the padding and stops at
        // the unit, so 20480 kB gives 20.
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}
// Writing 5 makes Linux lower the recorded peak to the current resident size. The temporary stream
// closes within the statement, so the write is done before the next reading.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Appends whole pieces, so the result can pass `size` by less than one piece, which the reserve
// allows for. The piece must not be empty, or the loop would not end.
std::string repeated(std::string_view piece, std::size_t size) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size) out.append(piece);
    return out;
}

// The caller has built the field before the reset, so its memory is in the baseline and the growth
// is what cleaning adds. The clock stops before the second peak reading, keeping that out of the
// time.
void measure(const char* what, const std::string& field, const std::function<std::size_t(const std::string&)>& clean) {
    reset_peak();
    const double before = peak_mib();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t out = clean(field);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-44s %9.1f KiB in  %9.1f KiB out  %8.3f s  peak +%6.1f MiB\n", what, static_cast<double>(field.size()) / 1024,
                static_cast<double>(out) / 1024, seconds, peak_mib() - before);
}

}  // namespace

int main() {
    constexpr std::size_t mb16 = std::size_t{16} << 20U;
    const auto text = [](const std::string& f) { return field_text(f).size(); };
    const auto cloze = [](const std::string& f) {
        const auto c = cloze_text(f);
        return c.word.size() + c.meaning.size() + c.text.size();
    };
    std::string nested = repeated("{{c1::", mb16 / 2);
    // 8 MiB of the six-byte opening rounds up to 1,398,102 of them; as many closings follow the x,
    // so every level is closed.
    const std::size_t depth = nested.size() / 6;
    nested.append("x");
    for (std::size_t i = 0; i < depth; ++i) nested.append("}}");

    std::puts("hostile fields, 16 MB (an import skips any raw field over 256 KiB before cleaning it):");
    measure("field_text: [sound:] ...", repeated("[sound:]", mb16), text);
    measure("field_text: [sound: ... never closed", repeated("[sound:", mb16), text);
    measure("field_text: 東京[x ... never closed", repeated("東京[x", mb16), text);
    measure("cloze_text: {{c1:: ... never closed", repeated("{{c1::", mb16), cloze);
    measure("cloze_text: nested {{c1::...}} to depth 1.4M", nested, cloze);
    measure("cloze_text: {{c1::x}} ...", repeated("{{c1::x}}", mb16), cloze);

    constexpr std::size_t bound = quillory::decks::most_field_bytes;
    std::puts("HTML at the raw field's bound (256 KiB):");
    // At 256 KiB this is 87,382 opening tags, none closed.
    measure("field_text: <b> nested", repeated("<b>", bound), text);
    measure("field_text: table cells", "<table><tr>" + repeated("<td>a</td><td></td>", bound) + "</tr></table>", text);
    measure("field_text: ruby", repeated("<ruby>漢字<rt>かんじ</rt></ruby>", bound), text);
    measure("field_text: [sound:x.mp3] with tags", repeated("<b>猫</b>[sound:neko.mp3]<br>", bound), text);

    std::puts("everyday fields, 200,000 of each:");
    for (const char* field : {"cat", "<b>le chat</b>&nbsp;[sound:chat.mp3]", "{{c1::chien::animal}} aboie", " 東京[とうきょう]"}) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t out = 0;
        // Only a field starting with {{ goes to `cloze`. Each call also builds a std::string from
        // the literal, and that is in the time.
        for (int i = 0; i < 200'000; ++i) out += std::string_view(field).find("{{") == 0 ? cloze(field) : text(field);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Seconds times 1,000,000 over 200,000 calls is seconds times 5: 0.4 s is 2 us each. The
        // bytes are the sum over all calls.
        std::printf("%-44s %8.3f s  %6.2f us each (%zu bytes out)\n", field, seconds, seconds * 5.0, out);
    }
    const std::string composed = repeated("café 東京 ", 1U << 20U);
    // NFC joins the e and its combining accent, three bytes, into a two-byte é, so each 14-byte
    // piece comes out as 13.
    const std::string decomposed = repeated("cafe\u0301 東京 ", 1U << 20U);
    measure("to_nfc: 1 MiB already composed", composed, [](const std::string& f) { return quillory::to_nfc(f).size(); });
    measure("to_nfc: 1 MiB decomposed", decomposed, [](const std::string& f) { return quillory::to_nfc(f).size(); });
    return 0;
}
