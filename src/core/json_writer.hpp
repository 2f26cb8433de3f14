#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// Appends compact JSON text straight into one string. Lists of thousands of rows go
// out this way: building a document tree first costs several times the query itself.
// Output matches Json::dump() byte for byte (same escapes, UTF-8 passed through).
class JsonWriter {
public:
    void raw(std::string_view text) { out_.append(text); }

    void integer(std::int64_t value) {
        char buffer[24];
        const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
        out_.append(buffer, end);
    }

    void boolean(bool value) { out_.append(value ? "true" : "false"); }

    // The shortest text that reads back as the same double; JSON has no infinities, so they
    // and NaN are written as null.
    void real(double value) {
        if (!std::isfinite(value)) {
            out_.append("null");
            return;
        }
        char buffer[32];
        const auto end = std::to_chars(std::begin(buffer), std::end(buffer), value).ptr;
        out_.append(buffer, end);
    }

    // The text must be valid UTF-8; the row readers guarantee it for everything stored.
    void string(std::string_view text) {
        out_.push_back('"');
        string_part(text);
        out_.push_back('"');
    }

    // Escapes `text` as the inside of a string, between a raw("\"") and another: one long text
    // written a piece at a time, never held whole beside its escaped form.
    void string_part(std::string_view text) {
        std::size_t plain_from = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') {
                continue;
            }
            out_.append(text, plain_from, i - plain_from);
            plain_from = i + 1;
            switch (c) {
                case '"': out_.append("\\\""); break;
                case '\\': out_.append("\\\\"); break;
                case '\b': out_.append("\\b"); break;
                case '\f': out_.append("\\f"); break;
                case '\n': out_.append("\\n"); break;
                case '\r': out_.append("\\r"); break;
                case '\t': out_.append("\\t"); break;
                default: {
                    constexpr char hex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4U], hex[c & 0x0FU]};
                    out_.append(escaped, sizeof escaped);
                }
            }
        }
        out_.append(text, plain_from, text.size() - plain_from);
    }

    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    [[nodiscard]] std::string take() && { return std::move(out_); }

private:
    std::string out_;
};

// A record, or a list of them, as JSON text: each written by the write_json of its own type.
template <class Record>
std::string json_text(const Record& record) {
    JsonWriter out;
    write_json(out, record);
    return std::move(out).take();
}

template <class Record>
std::string json_text(const std::vector<Record>& records) {
    JsonWriter out;
    out.reserve(records.size() * 128);
    out.raw("[");
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out.raw(",");
        }
        write_json(out, records[i]);
    }
    out.raw("]");
    return std::move(out).take();
}

}  // namespace quillory
