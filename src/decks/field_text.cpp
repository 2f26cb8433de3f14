#include "decks/field_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace quillory::decks {
namespace {

// Elements whose end starts a new line, and those whose content the learner never reads.
constexpr std::array block_elements = {"p",  "div", "li", "ul", "ol", "tr", "table", "h1", "h2", "h3", "h4",
                                       "h5", "h6",  "blockquote", "pre", "dd", "dt", "section", "article",
                                       "header", "footer", "caption"};
constexpr std::array hidden_elements = {"img", "script", "style", "audio", "video", "object", "svg", "head",
                                        "title", "iframe", "embed"};
constexpr std::string_view cell_separator = " \u00B7 ";
constexpr std::string_view reading_open = "\uFF08";
constexpr std::string_view reading_close = "\uFF09";
// How much work goes by between two looks at the cancel.
constexpr std::size_t cancel_stride = 1U << 16U;

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

bool is_named(const xmlNode* node, const char* name) {
    return xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

template <std::size_t N>
bool is_one_of(const xmlNode* node, const std::array<const char*, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return is_named(node, name); });
}

struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

void append_text(std::string& out, std::string_view text) {
    // Line breaks in the source are blanks in HTML; only elements break lines.
    for (const char c : text) out.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
}

bool only_blanks(std::string_view text) { return text.find_first_not_of(" \n") == std::string_view::npos; }

// The parsed field's text, element by element.
class Walker {
public:
    Walker(Readings readings, const std::atomic<bool>* cancel) : readings_(readings), cancel_(cancel) {}

    void walk(const xmlNode* node, std::string& out) {
        for (; node != nullptr; node = node->next) {
            if (stopped_ || (++nodes_ % cancel_stride == 0 && (stopped_ = cancelled(cancel_)))) return;
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (node->content != nullptr) append_text(out, reinterpret_cast<const char*>(node->content));
            } else if (node->type == XML_ELEMENT_NODE) {
                element(node, out);
            }
        }
    }

private:
    void element(const xmlNode* node, std::string& out) {
        if (is_one_of(node, hidden_elements) || is_named(node, "rp")) return;
        if (is_named(node, "br")) {
            out.push_back('\n');
            return;
        }
        if (is_named(node, "ruby")) {
            ruby(node, out);
            return;
        }
        if (is_named(node, "tr")) {
            const bool outer = cell_in_row_;
            cell_in_row_ = false;
            walk(node->children, out);
            cell_in_row_ = outer;
            out.push_back('\n');
            return;
        }
        if (is_named(node, "td") || is_named(node, "th")) {
            // Cells of a row on one line, each parted from the one before; an empty one leaves
            // no separator behind.
            const std::size_t before = out.size();
            if (cell_in_row_) out.append(cell_separator);
            const std::size_t start = out.size();
            walk(node->children, out);
            if (only_blanks(std::string_view(out).substr(start))) {
                out.resize(before);
            } else {
                cell_in_row_ = true;
            }
            return;
        }
        walk(node->children, out);
        if (is_one_of(node, block_elements)) out.push_back('\n');
    }

    // The base text with its reading after it: the readings of every part of one ruby are one.
    void ruby(const xmlNode* node, std::string& out) {
        std::string reading;
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE && is_named(child, "rt")) {
                walk(child->children, reading);
            } else if (child->type == XML_ELEMENT_NODE) {
                element(child, out);
            } else if (child->type == XML_TEXT_NODE && child->content != nullptr) {
                append_text(out, reinterpret_cast<const char*>(child->content));
            }
        }
        const auto first = reading.find_first_not_of(' ');
        if (readings_ == Readings::left_out || first == std::string::npos) return;
        reading.erase(reading.find_last_not_of(' ') + 1);
        out.append(reading_open).append(std::string_view(reading).substr(first)).append(reading_close);
    }

    Readings readings_;
    const std::atomic<bool>* cancel_;
    std::size_t nodes_ = 0;
    bool stopped_ = false;
    bool cell_in_row_ = false;
};

// Drops every [sound:…] reference in one pass. What is before a reference and what follows it
// may spell a new one across the join ("[sound[sound:a.mp3]:b.mp3]"): the output is where a
// reference is seen, so that one goes too.
std::string without_sounds(std::string text, const std::atomic<bool>* cancel) {
    constexpr std::string_view opening = "[sound:";
    if (text.find(opening) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    // The earliest opening in `out` not yet closed: a "]" ends the reference from there.
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % cancel_stride == 0 && cancelled(cancel)) break;
        const char c = text[i];
        if (c == ']' && open != std::string::npos) {
            out.resize(open);
            open = std::string::npos;
            continue;
        }
        out.push_back(c);
        if (c == ':' && open == std::string::npos && std::string_view(out).ends_with(opening)) {
            open = out.size() - opening.size();
        }
    }
    return out;
}

// The code point that ends `text`, or 0 when it does not end in a whole one.
char32_t last_code_point(std::string_view text) {
    std::size_t at = text.size();
    std::size_t length = 0;
    while (at > 0 && length < 4) {
        --at;
        ++length;
        if ((static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) break;
    }
    if (length == 0) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t expected = lead < 0x80U ? 1 : lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 0;
    if (expected != length) return 0;
    char32_t point = expected == 1 ? lead : lead & (0x7FU >> expected);
    for (std::size_t i = 1; i < length; ++i) point = (point << 6U) | (static_cast<unsigned char>(text[at + i]) & 0x3FU);
    return point;
}

// Kana, the ideographs and their iteration marks: the base texts a bracketed reading follows.
bool takes_a_reading(char32_t c) {
    return (c >= 0x3005 && c <= 0x3007) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3134F);
}

// The bracket form of a reading, " 東京[とうきょう]": the blank that opens the word goes, the
// reading follows its base text in parentheses or is left out. A bracket after other text
// ("array[i]", "word [noun]") stays as it is. Each character is looked at at most twice.
std::string with_readings(std::string text, Readings readings, const std::atomic<bool>* cancel) {
    if (text.find('[') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t word_start = 0;                  // in `out`: where a base text may begin
    std::size_t blank = std::string::npos;       // in `out`: the blank before it, if one
    for (std::size_t i = 0; i < text.size();) {
        if (i % cancel_stride == 0 && cancelled(cancel)) break;
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '>') {
            out.push_back(c);
            word_start = out.size();
            blank = c == ' ' ? out.size() - 1 : std::string::npos;
            ++i;
            continue;
        }
        if (c == '[' && out.size() > word_start && takes_a_reading(last_code_point(out))) {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != ']' && text[end] != '[' && text[end] != '\n') ++end;
            if (end < text.size() && text[end] == ']' && end > i + 1) {
                if (blank != std::string::npos) out.erase(blank, 1);
                if (readings == Readings::after) {
                    out.append(reading_open).append(std::string_view(text).substr(i + 1, end - i - 1)).append(reading_close);
                }
                word_start = out.size();
                blank = std::string::npos;
                i = end + 1;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Collapses runs of blanks (the no-break space among them), trims every line, drops empty
// lines at both ends and keeps at most one empty line in a row.
std::string tidy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::string line;
    int empty_lines = 0;
    const auto end_line = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) {
            ++empty_lines;
        } else {
            if (!out.empty()) out.append(empty_lines > 0 ? "\n\n" : "\n");
            out.append(line);
            empty_lines = 0;
        }
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            end_line();
            continue;
        }
        const bool no_break_space = c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || no_break_space) {
            if (no_break_space) ++i;
            if (!line.empty() && line.back() != ' ') line.push_back(' ');
            continue;
        }
        line.push_back(c);
    }
    end_line();
    return out;
}

// A cloze's own marks in the raw text, found in one pass: the opening "{{cN::", the first "::"
// of a deletion (its hint follows), its closing "}}". An opening never closed is plain text.
struct ClozeMark {
    enum Kind { open, hint, close } kind;
    std::size_t at;
    std::size_t length;
    std::size_t deletion;
};
struct Deletion {
    std::uint64_t number = 0;
    bool closed = false;
    bool hinted = false;
};
struct ClozeMarks {
    std::vector<ClozeMark> marks;
    std::vector<Deletion> deletions;
};

ClozeMarks find_cloze_marks(std::string_view html, const std::atomic<bool>* cancel) {
    constexpr std::uint64_t most_number = 1'000'000'000;
    ClozeMarks found;
    std::vector<std::size_t> open;
    std::size_t looked = 0;
    for (std::size_t i = html.find_first_of("{}:"); i < html.size(); i = html.find_first_of("{}:", i)) {
        if (++looked % cancel_stride == 0 && cancelled(cancel)) break;
        const std::string_view rest = html.substr(i);
        if (rest.starts_with("{{c")) {
            std::size_t digits = i + 3;
            std::uint64_t number = 0;
            while (digits < html.size() && html[digits] >= '0' && html[digits] <= '9') {
                number = std::min(most_number, number * 10 + static_cast<std::uint64_t>(html[digits] - '0'));
                ++digits;
            }
            if (digits > i + 3 && html.substr(digits).starts_with("::")) {
                // A card's number starts at 1; "c0" is the first card as the flashcard program counts it.
                found.deletions.push_back({std::max<std::uint64_t>(number, 1), false, false});
                open.push_back(found.deletions.size() - 1);
                found.marks.push_back({ClozeMark::open, i, digits + 2 - i, open.back()});
                i = digits + 2;
                continue;
            }
        } else if (rest.starts_with("}}") && !open.empty()) {
            found.deletions[open.back()].closed = true;
            found.marks.push_back({ClozeMark::close, i, 2, open.back()});
            open.pop_back();
            i += 2;
            continue;
        } else if (rest.starts_with("::") && !open.empty() && !found.deletions[open.back()].hinted) {
            found.deletions[open.back()].hinted = true;
            found.marks.push_back({ClozeMark::hint, i, 2, open.back()});
            i += 2;
            continue;
        }
        ++i;
    }
    return found;
}

// Where the hidden deletion stands in the meaning while the meaning is cleaned: characters no
// field holds, turned into brackets once the text is plain, so a bracketed reading or a sound
// reference is never read into them.
constexpr std::string_view hidden_open = "\uE000";
constexpr std::string_view hidden_close = "\uE001";

std::string with_brackets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(hidden_open) || rest.starts_with(hidden_close)) {
            out.push_back(rest.starts_with(hidden_open) ? '[' : ']');
            i += hidden_open.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string field_text(std::string_view html, Readings readings, const std::atomic<bool>* cancel) {
    std::string text;
    // Most vocabulary fields are plain words: no parser needed for them.
    if (html.find_first_of("<&") == std::string_view::npos) {
        append_text(text, html);
    } else {
        // Fragments are parsed as the body of a page in UTF-8; the parser never reaches the
        // network and keeps quiet about the faults every hand-written field has.
        const std::unique_ptr<xmlDoc, DocFree> doc(
            htmlReadMemory(html.data(), static_cast<int>(std::min<std::size_t>(html.size(), INT32_MAX)), nullptr,
                           "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                               HTML_PARSE_NOBLANKS | HTML_PARSE_COMPACT));
        if (doc) Walker(readings, cancel).walk(xmlDocGetRootElement(doc.get()), text);
    }
    // Sounds go before readings ("猫[sound:neko.mp3]" is no reading) and again after them: a
    // blank a reading takes away may join the halves of a reference ("[ sound:…").
    text = with_readings(without_sounds(std::move(text), cancel), readings, cancel);
    return tidy(without_sounds(std::move(text), cancel));
}

Cloze cloze_text(std::string_view html, Readings readings, const std::atomic<bool>* cancel) {
    const ClozeMarks found = find_cloze_marks(html, cancel);
    std::uint64_t lowest = 0;
    for (const Deletion& deletion : found.deletions) {
        if (deletion.closed && (lowest == 0 || deletion.number < lowest)) lowest = deletion.number;
    }
    if (lowest == 0) {
        std::string text = field_text(html, readings, cancel);
        return {std::string(), text, text};
    }

    // Where the raw text between two marks goes: the meaning, the word being read, or nowhere
    // (the hint of a deletion shown by its answer, anything inside the hidden one's hint).
    enum class To { meaning, word, nowhere };
    struct Open {
        To to;
        To hint_to;
        bool hides = false;  // the outermost lowest deletion: "[hint]" or "[…]" in the meaning
        bool in_hint = false;
    };
    std::vector<Open> open;
    std::vector<std::string> answers;
    std::string meaning;
    std::string text;  // every answer in place
    std::size_t hints = 0;
    const auto take = [&](std::string_view part) {
        const To to = open.empty() ? To::meaning : open.back().to;
        if (to == To::meaning) meaning.append(part);
        if (to == To::word) answers.back().append(part);
        if (hints == 0) text.append(part);
    };
    std::size_t from = 0;
    for (std::size_t m = 0; m < found.marks.size(); ++m) {
        if (m % cancel_stride == 0 && cancelled(cancel)) break;
        const ClozeMark& mark = found.marks[m];
        const Deletion& deletion = found.deletions[mark.deletion];
        if (!deletion.closed) continue;  // its marks stay in the text
        take(html.substr(from, mark.at - from));
        from = mark.at + mark.length;
        if (mark.kind == ClozeMark::open) {
            const To around = open.empty() ? To::meaning : open.back().to;
            Open opened{around, To::nowhere};
            if (deletion.number == lowest) {
                opened.to = around == To::nowhere ? To::nowhere : To::word;
                opened.hint_to = around == To::meaning ? To::meaning : To::nowhere;
                opened.hides = around == To::meaning;
                if (opened.hides) answers.emplace_back();
            }
            open.push_back(opened);
            if (opened.hides) meaning.append(hidden_open);
        } else if (mark.kind == ClozeMark::hint) {
            Open& top = open.back();
            top.in_hint = true;
            top.to = top.hint_to;
            ++hints;
        } else {
            const Open closed = open.back();
            open.pop_back();
            if (closed.in_hint) --hints;
            if (closed.hides) {
                if (!closed.in_hint) meaning.append("\u2026");
                meaning.append(hidden_close);
            }
        }
    }
    take(html.substr(from));

    Cloze cloze;
    for (const std::string& answer : answers) {
        const std::string word = field_text(answer, readings, cancel);
        if (word.empty()) continue;
        if (!cloze.word.empty()) cloze.word.append(", ");
        cloze.word.append(word);
    }
    cloze.meaning = with_brackets(field_text(meaning, readings, cancel));
    cloze.text = field_text(text, readings, cancel);
    return cloze;
}

}  // namespace quillory::decks
