#include "lists/word_list.hpp"

#include <algorithm>
#include <array>

#include "core/text_bounds.hpp"
#include "core/utf8.hpp"

namespace quillory::lists {
namespace {

// A record keeps the fields a word can use (word, meaning, topic); past those it only notes
// whether any held more than white space, so a line of a million separators costs nothing.
constexpr std::size_t fields_kept = 3;

// Where the line starting at `from` ends: at a LF, a CR (alone, or before its LF) or the end.
std::size_t line_end(std::string_view text, std::size_t from) {
    return std::min(text.find_first_of("\r\n", from), text.size());
}

// Where the next line starts after the break at `at` (CRLF is one break).
std::size_t after_break(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
}

// A CR at `at` with no LF after it.
bool lone_cr(std::string_view text, std::size_t at) {
    return text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n');
}

struct Record {
    std::size_t line = 0;
    std::vector<std::string> fields;
    std::size_t field_count = 0;
    bool extra_text = false;  // a field past the kept ones is not blank
    bool unclosed_quote = false;
    bool split_by_cr = false;  // ended by a lone CR with more of its LF-ended line after it

    void add(std::string&& field) {
        ++field_count;
        if (fields.size() < fields_kept) {
            fields.push_back(std::move(field));
        } else if (!extra_text && !trim_white_space(field).empty()) {
            extra_text = true;
        }
    }
};

// Splits records one at a time, RFC 4180 style: quotes open only at a field's start, a
// doubled quote inside is one quote, and separators and line breaks inside quotes are text.
// LF, CRLF and a lone CR all break lines, as editors show them.
class RecordReader {
public:
    RecordReader(std::string_view text, char separator)
        : text_(text), separator_(separator), has_lf_(text.find('\n') != std::string_view::npos) {}

    [[nodiscard]] bool done() const { return at_ >= text_.size(); }
    [[nodiscard]] std::size_t line() const { return line_; }

    // The raw text of the line starting here, for the "#" check; does not advance.
    [[nodiscard]] std::string_view peek_line() const { return text_.substr(at_, line_end(text_, at_) - at_); }

    void skip_line() {
        at_ = after_break(text_, line_end(text_, at_));
        ++line_;
    }

    Record next() {
        Record record{line_, {}, false};
        std::string field;
        bool quoted = false;
        bool field_started = false;  // a quote only opens a field at its very start
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (quoted) {
                if (c == '"') {
                    if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                        field += '"';
                        at_ += 2;
                        continue;
                    }
                    quoted = false;
                    ++at_;
                    continue;
                }
                if (c == '\n' || lone_cr(text_, at_)) ++line_;
                field += c;
                ++at_;
                continue;
            }
            if (c == '"' && !field_started) {
                quoted = true;
                field_started = true;
                field.clear();  // white space before the opening quote is no part of it
                ++at_;
                continue;
            }
            if (c == separator_) {
                record.add(std::move(field));
                field.clear();
                field_started = false;
                ++at_;
                continue;
            }
            if (c == '\n' || c == '\r') {
                // In a file of LF line ends, a lone CR with text after it on its line most likely
                // joined two lines by mistake: still a break, but one the answer names.
                record.split_by_cr = has_lf_ && lone_cr(text_, at_) && at_ + 1 < text_.size() &&
                                     text_[at_ + 1] != '\r';
                at_ = after_break(text_, at_);
                ++line_;
                record.add(std::move(field));
                return record;
            }
            field += c;
            field_started = field_started || (c != ' ' && c != '\t');
            ++at_;
        }
        record.unclosed_quote = quoted;
        record.add(std::move(field));
        ++line_;
        return record;
    }

private:
    std::string_view text_;
    char separator_;
    bool has_lf_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// The separator of the first record that is not a comment: the candidate found most often
// outside quotes, tab before semicolon before comma on a tie.
char detect_separator(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = line_end(text, at);
        const std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '#' && !trim_white_space(line).empty()) break;
        at = after_break(text, end);
    }
    std::array<std::size_t, 3> counts{};  // tab, semicolon, comma
    // Quotes as the reader takes them: opening only at a field's start (any candidate separator
    // may end a field here), so an inch mark inside a word is text.
    bool quoted = false;
    bool field_started = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                ++at;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && !field_started) {
            quoted = true;
            field_started = true;
            continue;
        }
        if (c == '\n' || c == '\r') break;
        if (c == '\t') ++counts[0];
        if (c == ';') ++counts[1];
        if (c == ',') ++counts[2];
        if (c == '\t' || c == ';' || c == ',') {
            field_started = false;
        } else if (c != ' ') {
            field_started = true;
        }
    }
    constexpr std::array<char, 3> separators{'\t', ';', ','};
    std::size_t best = 2;  // comma when the record has none of them
    for (std::size_t i = 0; i < 2; ++i) {
        if (counts[i] > counts[best] || (counts[i] > 0 && counts[i] == counts[best] && i < best)) best = i;
    }
    return separators[best];
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Where a spreadsheet would take a cell for a formula.
bool starts_like_formula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// Apostrophes, then a formula character: the texts an export guards with one more "'", so that
// a stored text that itself starts so comes back unchanged.
bool guarded_form(std::string_view text) {
    const auto first = text.find_first_not_of('\'');
    return first != std::string_view::npos && starts_like_formula(text.substr(first));
}

// A field as read, without the one "'" an export put before a formula character.
std::string field_text(std::string_view raw) {
    std::string_view text = trim_white_space(raw);
    if (text.starts_with('\'') && guarded_form(text)) text.remove_prefix(1);
    return std::string(text);
}

bool is_header(const Record& record) {
    const std::vector<std::string>& fields = record.fields;
    if (record.field_count != 2 && record.field_count != 3) return false;
    constexpr std::array<std::string_view, 3> names{"word", "meaning", "topic"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (lower_ascii(trim_white_space(fields[i])) != names[i]) return false;
    }
    return true;
}

}  // namespace

ParsedList read_word_list(std::string_view text) {
    std::vector<ListRow> rows;
    ParsedList out = read_word_list(text, [&rows](ListRow&& row) { rows.push_back(std::move(row)); });
    out.rows = std::move(rows);
    return out;
}

ParsedList read_word_list(std::string_view text, const std::function<void(ListRow&&)>& on_row) {
    ParsedList out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark

    char separator = 0;
    const std::string_view first_line = text.substr(0, line_end(text, 0));
    const std::string directive = lower_ascii(trim_white_space(first_line));
    if (directive == "#separator:tab") separator = '\t';
    if (directive == "#separator:semicolon") separator = ';';
    if (directive == "#separator:comma") separator = ',';
    if (separator == 0) separator = detect_separator(text);

    RecordReader reader(text, separator);
    bool header_possible = true;
    while (!reader.done()) {
        const std::string_view line = reader.peek_line();
        if (line.starts_with('#') || trim_white_space(line).empty()) {
            reader.skip_line();
            continue;
        }
        Record record = reader.next();
        if (header_possible) {
            header_possible = false;
            if (is_header(record)) continue;
        }
        ++out.records;
        const auto problem = [&](std::string reason) {
            if (out.problems.size() < problems_kept) out.problems.push_back({record.line, std::move(reason)});
            ++out.problem_count;
        };
        if (record.split_by_cr) {
            problem("a lone carriage return was read as a line break: what follows it is the next line");
            ++out.split_lines;
        }
        if (record.unclosed_quote) {
            problem("a quoted field is not closed");
            continue;
        }
        if (record.field_count < 2) {
            problem("fewer than two columns: a word and its meaning are needed");
            continue;
        }
        if (record.extra_text) {
            problem("more than three columns (a separator inside a field must be quoted)");
            continue;
        }
        ListRow row{record.line, field_text(record.fields[0]), field_text(record.fields[1]),
                    record.fields.size() > 2 ? field_text(record.fields[2]) : std::string()};
        if (row.word.empty()) {
            problem("the word is blank");
            continue;
        }
        if (row.meaning.empty()) {
            problem("the meaning is blank");
            continue;
        }
        const auto over = [](const std::string& field) { return field.size() > most_text_bytes; };
        if (over(row.word) || over(row.meaning) || over(row.topic)) {
            problem(std::string("the ") + (over(row.word) ? "word" : over(row.meaning) ? "meaning" : "topic") +
                    " is too long: at most 65,536 bytes");
            continue;
        }
        on_row(std::move(row));
    }
    return out;
}

std::string spreadsheet_field(std::string_view text) {
    if (!guarded_form(text)) return csv_field(text);
    return csv_field("'" + std::string(text));
}

std::string csv_field(std::string_view text) {
    const bool quote = text.find_first_of(",;\t\"\r\n") != std::string_view::npos || text.starts_with('#');
    if (!quote) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::size_t count_lines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size(); at = after_break(text, line_end(text, at))) ++lines;
    return lines;
}

}  // namespace quillory::lists
