// The list reader on arbitrary text (as a page hands it over: valid UTF-8). Checks what must
// hold for any input: no crash, only rows with a word and a meaning, lines in order, and every
// row written back as an export writes it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/utf8.hpp"
#include "lists/word_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!quillory::is_valid_utf8(text)) return -1;
    const auto list = quillory::lists::read_word_list(text);
    std::size_t last_line = 0;
    for (const auto& row : list.rows) {
        if (row.word.empty() || row.meaning.empty() || row.line < last_line) std::abort();
        last_line = row.line;
        const std::string csv = quillory::lists::spreadsheet_field(row.word) + "," +
                                quillory::lists::spreadsheet_field(row.meaning) + "," +
                                quillory::lists::spreadsheet_field(row.topic.empty() ? "t" : row.topic) + "\n";
        // As an export writes it: the header first, so the row is never taken for one.
        const auto again = quillory::lists::read_word_list("word,meaning,topic\r\n" + csv);
        if (again.rows.size() != 1 || again.rows[0].word != row.word || again.rows[0].meaning != row.meaning) std::abort();
    }
    // Every record is a row or a problem; one split by a lone CR may be both.
    if (list.rows.size() + list.problem_count != list.records + list.split_lines) std::abort();
    if (list.problems.size() > quillory::lists::problems_kept) std::abort();
    return 0;
}
