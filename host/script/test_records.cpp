/*
 * Turns what a test worker has to say into lines of text and back again. On the worker's side each
 * record becomes one line, a bare kind followed by quoted fields; on the other side read_record
 * splits such a line and stores it in a WorkerReport by its kind and number of fields. Arguments
 * travel the opposite way, as quoted lines that worker_input writes and read_worker_input parses.
 */
#include "script/test_records.h"

namespace panelhost {

void RecordWriter::write(std::initializer_list<std::string_view> fields) {
    std::string line;
    // The first field goes in bare because the line is still empty; each later one gets a space
    // and quotes, so {"at", "a:3"} becomes at "a:3".
    for (std::string_view f : fields) line.append(line.empty() ? "" : " ").append(line.empty() ? std::string(f) : quoted_text(f));
    fprintf(out_, "%s\n", line.c_str());
}

void RecordWriter::at(const std::string& place) {
    if (place_.exists())
        place_.mark(place);
    else
        write({"at", place});
}

void RecordWriter::failed(const Failure& f) {
    const PictureFiles& p = f.picture;
    // read_record takes these six fields by position, so a change of order here needs the same
    // change there.
    write({"failure", f.where, f.message, p.subject, p.expected, p.actual, p.diff});
    fflush(out_);
}

void RecordWriter::error(const std::string& message) {
    write({"error", message});
    fflush(out_);
}

std::string worker_input(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += quoted_text(a) + "\n";
    return text + "\n";
}

// Appends to `args` without clearing it, so on an error the arguments read before it remain. Text
// after the blank line is ignored.
std::string read_worker_input(std::string_view text, std::vector<std::string>& args) {
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\n') return {};  // the blank line that ends them
        std::string arg;
        if (text[at] != '"') return "an argument is not in quotes";
        if (std::string why = read_quoted(text, at, arg); !why.empty()) return why;
        if (at >= text.size() || text[at] != '\n') return "an argument is not a line of its own";
        ++at;
        args.push_back(std::move(arg));
    }
    return "the arguments do not end in a blank line";
}

void read_record(std::string_view line, WorkerReport& report) {
    const size_t gap = line.find(' ');
    if (gap == std::string_view::npos) return;
    const std::string_view kind = line.substr(0, gap);
    std::vector<std::string> fields;
    // The whole line is parsed before `report` is touched, so one that breaks off halfway changes
    // nothing.
    for (size_t at = gap; at < line.size();) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        std::string field;
        if (line[at] != '"' || !read_quoted(line, at, field).empty()) return;  // not one of ours
        fields.push_back(std::move(field));
    }
    auto has = [&](size_t n) { return fields.size() == n; };
    if (kind == "at" && has(1)) {
        report.at = fields[0];
    } else if (kind == "failure" && has(6)) {
        report.failures.push_back({.where = fields[0],
                                   .message = fields[1],
                                   .picture = {.subject = fields[2],
                                               .expected = fields[3],
                                               .actual = fields[4],
                                               .diff = fields[5]}});
    } else if (kind == "error" && has(1)) {
        report.error = fields[0];
    }
}

}  // namespace panelhost
