// A step's value read from its text and written back, field by field, as
// its kind's row describes it; and a scenario file's line split into a step.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <type_traits>
#include <vector>

#include "base/words.h"
#include "script/steps.h"

namespace panelhost {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

bool is_text(const Field& f) { return f.form == FieldForm::Name || f.form == FieldForm::Path; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether `s`, written bare before `next` (0: at the end), would not read
// back as itself: a scenario line trims blanks and drops a comment, a quote
// would open quoted text, a line break would end the line, and the field
// ends at `next`.
bool needs_quotes(std::string_view s, char next) {
    if (s.empty() || blank(s.front()) || blank(s.back())) return true;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = (unsigned char)s[i];
        if (c < 0x20 || c == 0x7F || c == '"' || (c == '#' && i > 0 && blank(s[i - 1])) || (next && c == next))
            return true;
    }
    return s.front() == '#';
}

std::string read_part(const Field& f, const std::string& part, int64_t& out) {
    return f.form == FieldForm::Decimal ? parse_decimal(part, f.range, out) : parse_integer(part, f.range, out);
}

std::string read_part(const Field& f, const std::string& part, double& out) {
    if (f.form == FieldForm::Real) return parse_real(part, out);
    // A fraction is written in decimal: no 0x, no inf or nan.
    const bool hex = part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
    double v = 0;
    if (hex || part == "inf" || part == "-inf" || part == "nan")
        return "\"" + excerpt(part) + "\" is not " + f.range.what + " (a decimal number)";
    if (std::string why = parse_real(part, v); !why.empty()) return why;
    if (!(v >= double(f.range.min) && v <= double(f.range.max)))
        return excerpt(part) + " is out of range for " + f.range.what + " (" + std::to_string(f.range.min) + " to " +
               std::to_string(f.range.max) + ")";
    out = v;
    return {};
}

std::string read_part(const Field& f, const std::string& part, std::string& out) {
    // No file is named by more: Windows takes no longer path.
    constexpr size_t LONGEST_PATH = 32767;
    if (f.form == FieldForm::Path && part.size() > LONGEST_PATH)
        return "a path of " + std::to_string(part.size()) + " bytes; Windows takes at most " +
               std::to_string(LONGEST_PATH);
    out = part;
    return {};
}

std::string write_part(const Field& f, int64_t v, char) { return f.hex ? hex(uint32_t(v)) : std::to_string(v); }
std::string write_part(const Field&, double v, char) { return real_text(v); }
std::string write_part(const Field&, const std::string& v, char next) {
    return needs_quotes(v, next) ? quoted_text(v) : v;
}

// What a value of one field is, for "LABEL wants WHAT: why".
std::string what_of(const Field& f) {
    switch (f.form) {
    case FieldForm::Integer:
    case FieldForm::Decimal:
    case FieldForm::Fraction: return f.range.what;
    case FieldForm::Real: return "a number";
    default: return f.shown;
    }
}

// ": why", or nothing.
std::string because(const std::string& why) { return why.empty() ? std::string() : ": " + why; }

}  // namespace

std::string quoted_text(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        const unsigned char c = (unsigned char)ch;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[5];
                snprintf(escape, sizeof escape, "\\x%02X", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    return out + '"';
}

// Text in quotes: \" \\ \n \r \t and \xHH stand for themselves, any other
// byte for itself. Reads from the quote at text[at] to the one closing it,
// `at` moving past it: empty, or why not.
std::string read_quoted(std::string_view text, size_t& at, std::string& out) {
    for (++at; at < text.size();) {
        const char c = text[at++];
        if (c == '"') return {};
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at == text.size()) break;
        switch (const char e = text[at++]) {
        case '"':
        case '\\': out += e; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x':
            if (at + 2 > text.size() || hex_digit(text[at]) < 0 || hex_digit(text[at + 1]) < 0)
                return "\\x wants two hexadecimal digits";
            out += char(hex_digit(text[at]) * 16 + hex_digit(text[at + 1]));
            at += 2;
            break;
        default: return std::string("\\") + e + " is no escape (\\\" \\\\ \\n \\r \\t \\xHH are)";
        }
    }
    return "its closing quote is missing";
}

std::string form_text(const ValueForm& form) {
    std::string text, closing;
    for (const Field& f : form.fields) {
        // "T[,PIXELS]", but "HIGH [LABEL]": a blank stands outside.
        if (f.optional) {
            text += f.before == ' ' ? " [" : "[";
            closing += ']';
        }
        if (f.before && !(f.optional && f.before == ' ')) text += f.before;
        text += f.shown;
    }
    return text + closing;
}

std::string read_value(const ValueForm& form, std::string_view text, StepValue& value, const std::string& label) {
    value = form.make();
    const std::span<const Field> fields = form.fields;
    if (fields.empty()) return text.empty() ? std::string() : label + " takes no value, not " + excerpt(text);
    const std::string want = label + " wants " + form_text(form);
    if (text.empty() && !fields.front().optional) return want;
    // The text of each field given, in turn; a field ends where the next
    // one's separator stands (a name at the last one: it may hold one).
    std::vector<std::string> parts(fields.size());
    std::vector<bool> given(fields.size());
    std::string why;
    size_t at = 0;
    bool formed = true;
    for (size_t i = 0; i < fields.size() && formed; ++i) {
        const Field& f = fields[i];
        if (f.optional && at == text.size()) break;  // it and those after it left out
        if (i > 0 && (formed = at < text.size() && text[at] == f.before)) ++at;
        if (!formed) break;
        const bool last = i + 1 == fields.size();
        const char next = last ? 0 : fields[i + 1].before;
        if (is_text(f) && at < text.size() && text[at] == '"') {
            formed = (why = read_quoted(text, at, parts[i])).empty();
        } else {
            size_t end = text.size();
            if (!last) {
                const size_t separator = is_text(f) ? text.rfind(next) : text.find(next, at);
                if (separator != std::string_view::npos && separator >= at)
                    end = separator;
                else
                    formed = fields[i + 1].optional;
            }
            parts[i] = text.substr(at, end - at);
            formed = formed && !parts[i].empty();
            at = end;
        }
        given[i] = formed;
    }
    if (!formed || at != text.size()) return want + ", not " + excerpt(text) + because(why);
    size_t i = 0;
    for_each_field(form, value, [&](const Field& f, auto& member) {
        const size_t k = i++;
        if (!why.empty()) return;
        if (given[k]) {
            why = read_part(f, parts[k], member);
        } else if constexpr (std::is_same_v<std::remove_reference_t<decltype(member)>, int64_t>) {
            member = f.absent;
        }
    });
    if (why.empty()) return {};
    if (fields.size() == 1) return label + " wants " + what_of(fields[0]) + ": " + why;
    return want + ", not " + excerpt(text) + ": " + why;
}

std::string read_step_value(Step& step, const std::string& label) {
    return read_value(step.kind->value, step.text, step.value, label);
}

std::string write_value(const ValueForm& form, const StepValue& value) {
    StepValue v = value;
    std::string text;
    bool left_out = false;
    size_t i = 0;
    for_each_field(form, v, [&](const Field& f, auto& member) {
        const size_t k = i++;
        using Member = std::remove_reference_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, int64_t>)
            left_out = left_out || (f.optional && member == f.absent);
        else if constexpr (std::is_same_v<Member, std::string>)
            left_out = left_out || (f.optional && member.empty());
        if (left_out) return;  // so are the optional fields after it
        if (f.before) text += f.before;
        text += write_part(f, member, k + 1 < form.fields.size() ? form.fields[k + 1].before : 0);
    });
    return text;
}

std::string step_line(Op op, const StepValue& value) {
    const StepKind& kind = kind_of(op);
    const std::string text = write_value(kind.value, value);
    return text.empty() ? std::string(kind.name) : std::string(kind.name) + " " + text;
}

ScenarioLine scenario_line(std::string_view line) {
    size_t end = line.size();
    bool in_quotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_quotes) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_quotes = false;
        } else if (c == '"') {
            in_quotes = true;
        } else if (c == '#' && (i == 0 || blank(line[i - 1]))) {
            end = i;
            break;
        }
    }
    const std::string_view kept = trimmed(line.substr(0, end));
    const size_t gap = kept.find_first_of(" \t");
    if (gap == std::string_view::npos) return {std::string(kept), {}};
    return {std::string(kept.substr(0, gap)), std::string(trimmed(kept.substr(gap)))};
}

std::string real_text(double value) {
    // As parse_real reads them, whatever the C library prints.
    if (isnan(value)) return "nan";
    if (isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[40];
    // The shortest of these that reads back the same double.
    for (int digits : {15, 16, 17}) {
        snprintf(text, sizeof text, "%.*g", digits, value);
        if (strtod(text, nullptr) == value) break;
    }
    return text;
}

}  // namespace panelhost
