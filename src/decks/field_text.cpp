#include "decks/field_text.hpp"

#include <array>
#include <cstring>
#include <memory>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace quillory::decks {
namespace {

// Elements whose end starts a new line, and those whose content the learner never reads.
constexpr std::array block_elements = {"p",  "div", "li", "ul", "ol", "tr", "table", "h1", "h2", "h3", "h4",
                                       "h5", "h6",  "blockquote", "pre", "dd", "dt", "section", "article",
                                       "header", "footer"};
constexpr std::array hidden_elements = {"img", "script", "style", "audio", "video", "object", "svg", "head",
                                        "title", "iframe", "embed"};

template <std::size_t N>
bool is_one_of(const xmlChar* name, const std::array<const char*, N>& names) {
    for (const char* candidate : names) {
        if (xmlStrcasecmp(name, reinterpret_cast<const xmlChar*>(candidate)) == 0) return true;
    }
    return false;
}

struct DocFree {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

void append_text(std::string& out, std::string_view text) {
    // Line breaks in the source are blanks in HTML; only elements break lines.
    for (const char c : text) out.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
}

void walk(const xmlNode* node, std::string& out) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) append_text(out, reinterpret_cast<const char*>(node->content));
        } else if (node->type == XML_ELEMENT_NODE) {
            if (is_one_of(node->name, hidden_elements)) continue;
            if (xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>("br")) == 0) {
                out.push_back('\n');
                continue;
            }
            walk(node->children, out);
            if (is_one_of(node->name, block_elements)) out.push_back('\n');
        }
    }
}

// Removes every [sound:…] reference.
std::string without_sounds(std::string text) {
    constexpr std::string_view opening = "[sound:";
    for (std::size_t at = text.find(opening); at != std::string::npos;) {
        const std::size_t end = text.find(']', at);
        if (end == std::string::npos) break;
        text.erase(at, end + 1 - at);
        // What was before the reference and what came after it may spell a new one across the
        // join ("[sound[sound:a.mp3]:b.mp3]"): the search goes on from where that one would begin.
        at = text.find(opening, at >= opening.size() - 1 ? at - (opening.size() - 1) : 0);
    }
    return text;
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

}  // namespace

std::string field_text(std::string_view html) {
    std::string text;
    // Most vocabulary fields are plain words: no parser needed for them.
    if (html.find_first_of("<&") == std::string_view::npos) {
        append_text(text, html);
    } else {
        // Fragments are parsed as the body of a page in UTF-8; the parser never reaches the
        // network and keeps quiet about the faults every hand-written field has.
        const std::unique_ptr<xmlDoc, DocFree> doc(
            htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                               HTML_PARSE_NOBLANKS | HTML_PARSE_COMPACT));
        if (doc) walk(xmlDocGetRootElement(doc.get()), text);
    }
    return tidy(without_sounds(std::move(text)));
}

Cloze cloze_text(std::string_view html) {
    std::string answers;
    std::string rest;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find("{{c", at);
        if (open == std::string_view::npos) break;
        std::size_t digits = open + 3;
        while (digits < html.size() && html[digits] >= '0' && html[digits] <= '9') ++digits;
        const std::size_t close = html.find("}}", digits);
        if (digits == open + 3 || html.substr(digits, 2) != "::" || close == std::string_view::npos) {
            rest.append(html.substr(at, open + 3 - at));
            at = open + 3;
            continue;
        }
        rest.append(html.substr(at, open - at));
        const std::string_view number = html.substr(open + 3, digits - open - 3);
        const std::string_view inner = html.substr(digits + 2, close - digits - 2);
        const std::size_t hint_at = inner.find("::");
        const std::string_view answer = inner.substr(0, hint_at);
        const std::string_view hint = hint_at == std::string_view::npos ? std::string_view() : inner.substr(hint_at + 2);
        if (number == "1") {
            if (!answers.empty()) answers.append(", ");
            answers.append(field_text(answer));
            rest.append("[").append(hint.empty() ? std::string_view("\u2026") : hint).append("]");
        } else {
            rest.append(answer);
        }
        at = close + 2;
    }
    rest.append(html.substr(std::min(at, html.size())));
    return {tidy(answers), field_text(rest)};
}

}  // namespace quillory::decks
