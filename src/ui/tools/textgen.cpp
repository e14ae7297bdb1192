// Build-time tool: turns the language text table (texts.tsv) into C++ source, so the texts
// are compiled into the program and no text file has to ship with it. It refuses a table
// that is incomplete or malformed, so a broken table stops the build instead of the program.
// It also writes the header of named text numbers (tx::parameters_were_saved_1164), so code
// says which text it means instead of a bare number.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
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

// The code points of a valid UTF-8 text.
std::u32string code_points(const std::string& s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// A character of a text as it goes into a name: letters and digits in lower-case ASCII
// (accented Latin letters without their accent, the German umlauts and sharp s spelled out),
// "" for anything else, which separates words.
std::string name_letters(char32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return std::string(1, static_cast<char>(c));
    if (c >= 'A' && c <= 'Z')
        return std::string(1, static_cast<char>(c - 'A' + 'a'));
    switch (c) {
    case U'ä': case U'Ä': case U'æ': case U'Æ': return "ae";
    case U'ö': case U'Ö': case U'œ': case U'Œ': return "oe";
    case U'ü': case U'Ü': return "ue";
    case U'ß': return "ss";
    case U'²': return "2";
    case U'³': return "3";
    case U'µ': return "u";
    default: break;
    }
    static const char32_t accented[] = U"àáâãåçèéêëìíîïñòóôõøùúûýÿÀÁÂÃÅÇÈÉÊËÌÍÎÏÑÒÓÔÕØÙÚÛÝ";
    static const char plain[] = "aaaaaceeeeiiiinooooouuuyyaaaaaceeeeiiiinooooouuuy";
    for (std::size_t i = 0; accented[i]; ++i)
        if (accented[i] == c)
            return std::string(1, plain[i]);
    return "";
}

// The name of a text number: the first few words of the text that say something, in snake
// case, with the number as suffix, which keeps every name unique and findable by the number.
std::string text_name(const std::string& text, int number)
{
    constexpr std::size_t max_words = 4;
    constexpr std::size_t max_length = 32;
    std::vector<std::string> words;
    std::string word;
    const std::u32string cps = code_points(text);
    auto end_word = [&] {
        if (!word.empty())
            words.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (cps[i] == U'%') {
            // A placeholder (%d, %-6.2f, %*s, %%) is no word.
            std::size_t j = i + 1;
            while (j < cps.size() && std::u32string_view(U"-+ #0123456789.*").find(cps[j]) != std::u32string_view::npos)
                ++j;
            end_word();
            i = j;
            continue;
        }
        if (cps[i] == U'&' && i + 1 < cps.size() && cps[i + 1] != U'&')
            continue;  // the accelerator mark belongs to the word ("N&o" is "no"); "&&" separates
        const std::string letters = name_letters(cps[i]);
        if (letters.empty())
            end_word();
        else
            word += letters;
    }
    end_word();
    // Filler words say little in a name; a text of nothing else keeps them.
    static const std::vector<std::string> filler = {"a",    "an",  "the", "do", "you", "want",
                                                    "to",   "please", "this", "your", "is", "are"};
    std::vector<std::string> meaningful;
    for (const std::string& w : words)
        if (std::find(filler.begin(), filler.end(), w) == filler.end())
            meaningful.push_back(w);
    if (!meaningful.empty())
        words = std::move(meaningful);
    std::string name;
    std::size_t used = 0;
    for (const std::string& w : words) {
        if (used == max_words || (!name.empty() && name.size() + 1 + w.size() > max_length))
            break;
        if (!name.empty())
            name += '_';
        name += w;
        ++used;
    }
    if (name.size() > max_length)
        name.resize(max_length);
    if (name.empty())
        name = "text";
    else if (name[0] >= '0' && name[0] <= '9')
        name = "text_" + name;
    return name + "_" + std::to_string(number);
}

// A text shortened for a one-line comment: control characters as blanks, at most 72 bytes
// (never inside a character), and no backslash at the end, which would join the next line.
std::string comment_text(const std::string& text)
{
    std::string out;
    for (const char ch : text)
        out += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    if (out.size() > 72) {
        std::size_t cut = 72;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out = out.substr(0, cut) + "...";
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\\'))
        out.pop_back();
    return out;
}

// Writes a generated file only when its content changed, so an unchanged table does not
// recompile what uses it; through a temporary file, so a failed write leaves the old one.
bool write_if_changed(const std::string& path, const std::string& text)
{
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            std::ostringstream buf;
            buf << old.rdbuf();
            if (buf.str() == text)
                return true;
        }
    }
    const std::string temp = path + ".tmp";
    {
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o << text;
        if (!o.flush()) {
            std::cerr << temp << ": cannot write\n";
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::cerr << path << ": cannot replace\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: textgen TABLE.tsv OUTPUT.cpp [NUMBERS.h]\n";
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

    if (!write_if_changed(argv[2], out.str()))
        return 1;
    if (argc == 3)
        return 0;

    std::ostringstream numbers;
    numbers << "// Generated from src/ui/texts.tsv by textgen; edit the table, not this file.\n"
               "// Named numbers of the language texts: the first words of the English text (of the\n"
               "// German one where there is none) that say something, in snake case, with the number\n"
               "// as suffix. A number without any text is empty_<number>.\n"
               "#pragma once\n\n"
               "namespace tvx::tx {\n\n";
    for (int n = 1; n <= k_max_number; ++n) {
        const std::vector<std::string>& t = table[n];
        const std::string& source = !t[1].empty() ? t[1] : t[0];
        if (source.empty()) {
            numbers << "inline constexpr int empty_" << n << " = " << n << ";\n";
            continue;
        }
        const std::string comment = comment_text(source);
        numbers << "inline constexpr int " << text_name(source, n) << " = " << n << ";"
                << (comment.empty() ? "" : "  // " + comment) << "\n";
    }
    numbers << "\n}  // namespace tvx::tx\n";
    return write_if_changed(argv[3], numbers.str()) ? 0 : 1;
}
