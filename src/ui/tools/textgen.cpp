// Build-time tool: turns the language text table (texts.tsv) into C++ source, so the texts
// are compiled into the program and no text file has to ship with it. It refuses a table
// that is incomplete or malformed, so a broken table stops the build instead of the program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int k_max_number = 2200;
constexpr int k_languages = 3;

bool valid_utf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Resolves the table's escapes; false on an unknown escape or a raw control character.
bool unescape(const std::string& field, std::string& out, std::string& error)
{
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (static_cast<unsigned char>(c) < 0x20) {
            error = "raw control character (use an escape)";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= field.size()) {
            error = "backslash at the end of a text";
            return false;
        }
        switch (field[++i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default:
            error = std::string("unknown escape \\") + field[i];
            return false;
        }
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// A C string literal; every byte outside plain printable ASCII as a three-digit octal escape.
std::string literal(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: textgen TABLE.tsv OUTPUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::vector<std::vector<std::string>> table(k_max_number + 1);
    int expected = 1;
    int line_no = 0;
    std::string line;
    bool failed = false;
    auto fail = [&](const std::string& what) {
        std::cerr << argv[1] << ":" << line_no << ": " << what << "\n";
        failed = true;
    };
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!valid_utf8(line)) {
            fail("not UTF-8");
            continue;
        }
        const std::vector<std::string> fields = split_tabs(line);
        if (fields.size() != 1 + k_languages) {
            fail("expected a number and three texts separated by tabs, got " + std::to_string(fields.size()) + " fields");
            continue;
        }
        int number = 0;
        try {
            std::size_t used = 0;
            number = std::stoi(fields[0], &used);
            if (used != fields[0].size())
                throw std::invalid_argument("trailing");
        } catch (const std::exception&) {
            fail("bad number '" + fields[0] + "'");
            continue;
        }
        if (number != expected) {
            fail("number " + std::to_string(number) + " where " + std::to_string(expected) + " was expected");
            if (number < expected || number > k_max_number)
                continue;
        }
        expected = number + 1;
        std::vector<std::string> texts(k_languages);
        int filled = 0;
        for (int l = 0; l < k_languages; ++l) {
            std::string error;
            if (!unescape(fields[1 + l], texts[l], error))
                fail(error);
            filled += texts[l].empty() ? 0 : 1;
        }
        if (filled != 0 && filled != k_languages)
            fail("text " + std::to_string(number) + " is missing in a language");
        table[number] = std::move(texts);
    }
    if (expected != k_max_number + 1) {
        line_no = 0;
        fail("the table ends at number " + std::to_string(expected - 1) + ", not " + std::to_string(k_max_number));
    }
    if (failed)
        return 1;

    std::ostringstream out;
    out << "// Generated from texts.tsv by textgen; edit the table, not this file.\n"
           "#include \"ui/sprachserver.h\"\n\n"
           "namespace tvx {\n\nnamespace {\n\n"
           "const char* const k_texts["
        << k_max_number + 1 << "][" << k_languages << "] = {\n    {\"\", \"\", \"\"},\n";
    for (int n = 1; n <= k_max_number; ++n) {
        out << "    {";
        for (int l = 0; l < k_languages; ++l)
            out << (l ? ", " : "") << literal(table[n][l]);
        out << "},  // " << n << "\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "const char* builtin_text(int number, int language)\n{\n"
           "    if (number < 1 || number > "
        << k_max_number << " || language < 0 || language >= " << k_languages
        << ")\n        return nullptr;\n    return k_texts[number][language];\n}\n\n}  // namespace tvx\n";

    // Write only when the content changed, so an unchanged table does not recompile the library.
    const std::string text = out.str();
    {
        std::ifstream old(argv[2], std::ios::binary);
        if (old) {
            std::ostringstream buf;
            buf << old.rdbuf();
            if (buf.str() == text)
                return 0;
        }
    }
    const std::string temp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o << text;
        if (!o.flush()) {
            std::cerr << temp << ": cannot write\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        std::cerr << argv[2] << ": cannot replace\n";
        return 1;
    }
    return 0;
}
