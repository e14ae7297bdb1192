#pragma once
// The numbered language texts (German, English, French). The server holds the texts of the
// current language, hands them out by number and is the provider behind get_text. The texts
// of all languages are compiled into the program from src/ui/texts.tsv.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace tvx {

class SpreadsheetWriter;

// Entry of the built-in table: number 1..2200, language 0 German, 1 English, 2 French.
// "" for an empty entry, nullptr outside the table. (Generated from texts.tsv.)
const char* builtin_text(int number, int language);

// The text as the body of a quoted source literal: CR and LF become "'+ char(13) +'" and
// "'+ char(10) +'", an apostrophe is doubled. Used by the export for translators.
QString quote_string(const QString& text);

class TSprachServer {
public:
    static constexpr int max_text = 2200;

    enum : std::uint8_t { lang_german = 0, lang_english = 1, lang_french = 2, lang_italian = 3 };

    // Every slot holds "*" until a language is loaded. Installs itself as the get_text provider.
    TSprachServer();
    ~TSprachServer();
    TSprachServer(const TSprachServer&) = delete;
    TSprachServer& operator=(const TSprachServer&) = delete;

    // Refills slots 1..2200 from the built-in table. A language without texts of its own
    // (3, Italian) keeps the texts loaded before, or loads German when none were, so no
    // window ever shows only "*". Qt's own texts (its dialogs) switch to the language with them.
    void load_language(std::uint8_t language);
    // Text of a number 0..2200 (0 is "*"); any other number gives the undefined-number text,
    // with the number shown signed.
    QString get_string(std::uint32_t number) const;
    // Stores one entry when it is of the current language, or exports it during an export.
    void set_string(std::uint8_t language, std::int16_t number, const QString& text);
    std::uint8_t get_language() const { return m_language; }
    // 1 for English, 2 for French, 0 for anything else.
    int language_index() const;

    // Writes the whole built-in table into a new .xlsx workbook the user names in a save
    // dialog; row = text number, columns number, German, English, French. The loaded texts
    // and the language stay as they are.
    void export_strings();
    // One entry into the workbook being written (only during export_strings).
    void export_string(std::uint8_t language, std::int16_t number, const QString& text);

private:
    // Hands every entry of the four parts of the table to set_string, in order.
    void apply_table(std::uint8_t language);

    bool m_export_mode = false;
    std::vector<QString> m_texts;
    std::uint8_t m_language = lang_german;
    bool m_any_loaded = false;
    std::unique_ptr<SpreadsheetWriter> m_excel;
};

}  // namespace tvx
