#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::lists {

// One word of a list file, its fields trimmed; `topic` is empty when the line gave none.
struct ListRow {
    std::size_t line = 0;  // 1-based, where the record starts
    std::string word;
    std::string meaning;
    std::string topic;
};

struct ListProblem {
    std::size_t line = 0;
    std::string reason;
};

struct ParsedList {
    std::size_t records = 0;  // data records read: no blank lines, comments, directive or header
    std::vector<ListRow> rows;
    std::vector<ListProblem> problems;  // the first `problems_kept`; problem_count counts them all
    std::size_t problem_count = 0;
    // Records ended by a lone CR inside a line of a LF file: each is among the problems, to be
    // looked at, and still read as a row when it is one.
    std::size_t split_lines = 0;
};

// Problems beyond these are counted, not kept: a file of a million bad lines must not cost a
// record each. As many as an import's answer shows.
inline constexpr std::size_t problems_kept = 100;

// How many lines `text` has as the reader counts them: LF, CRLF and a lone CR each end one, and
// a last line without an end counts too. Cheap enough to bound a list before it is read.
std::size_t count_lines(std::string_view text);

// Reads a list file's text: records of word, meaning and an optional topic, separated by
// tabs, semicolons or commas (a first line "#separator:tab|semicolon|comma" decides, else the
// first record's own separators do), with RFC 4180 quoting, CRLF, LF or CR line ends, lines
// starting with "#" skipped, and a first record "word,meaning[,topic]" taken as a header.
ParsedList read_word_list(std::string_view text);

// The same, handing each row to `on_row` as it is read rather than keeping it: the answer's
// `rows` stay empty.
ParsedList read_word_list(std::string_view text, const std::function<void(ListRow&&)>& on_row);

// One CSV field as RFC 4180 writes it, quoted when it must be for read_word_list to read it
// back (a separator, quote or line break inside, a leading "#").
std::string csv_field(std::string_view text);

// A field of an exported list: as csv_field writes it, with a "'" before a text a spreadsheet
// would run as a formula (one starting with =, +, -, @, a tab or a carriage return, after any
// apostrophes of its own), which read_word_list takes off again.
std::string spreadsheet_field(std::string_view text);

}  // namespace quillory::lists
