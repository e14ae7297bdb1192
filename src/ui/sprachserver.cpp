/*
 * Holds the program's numbered texts in one language at a time and serves them through the text
 * provider that the constructor registers. load_language fills m_texts from the built-in table by
 * way of apply_table and set_string, then switches Qt's own texts to match. export_strings runs
 * the same apply_table with m_export_mode set, so that set_string hands each text to
 * export_string, which writes a spreadsheet cell. Both paths share m_language and m_export_mode,
 * so an export has to put them back.
 */
#include "ui/sprachserver.h"

#include "core/formatter.h"
#include "core/gettext.h"
#include "core/msgdlg.h"
#include "platform/desktop.h"
#include "platform/messageservice.h"
#include "platform/spreadsheet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace tvx {

namespace {

// The table is applied in these parts, in this order.
constexpr int k_parts[][2] = {{1, 499}, {500, 999}, {1000, 1499}, {1500, TSprachServer::max_text}};
// The table's indexes 0 to 2 double as the language numbers passed to set_string; a language
// number of 3 or more has no texts here.
constexpr int k_table_languages = 3;

QString unloaded_text() { return QStringLiteral("*"); }

// Qt's own texts (its print and file dialogs, the buttons and menus of its widgets) follow the
// language of ours; English is Qt's own. The translator is the application's, so there is one
// whichever server loaded last.
void load_qt_texts(std::uint8_t language)
{
    // The translator is a child of the application and dies with it; the QPointer then turns null,
    // so no later call deletes it twice.
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The old translator goes first, so English, or a translation that fails to load, leaves Qt on
    // its built-in texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const char* code = language == TSprachServer::lang_german   ? "de"
                       : language == TSprachServer::lang_french ? "fr"
                                                                : nullptr;
    if (!code)
        return;
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral("qtbase_") + QLatin1String(code),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

}  // namespace

// Doubles apostrophes and moves line breaks out of the quotes as char() terms: it's becomes it''s,
// and a line feed between a and b gives a'+ char(10) +'b.
QString quote_string(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("'+ char(13) +'");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("'+ char(10) +'");
        } else {
            out += c;
            if (c == QLatin1Char('\''))
                out += c;
        }
    }
    return out;
}

// One slot more than max_text, so that a text number is its own index.
TSprachServer::TSprachServer() : m_texts(max_text + 1, unloaded_text())
{
    set_text_provider([this](int number) { return get_string(static_cast<std::uint32_t>(number)); });
}

// The provider captured this, so it must not outlive the object.
TSprachServer::~TSprachServer() { set_text_provider({}); }

void TSprachServer::apply_table(std::uint8_t language)
{
    for (const auto& part : k_parts) {
        m_language = language;
        for (int n = part[0]; n <= part[1]; ++n) {
            for (int l = 0; l < k_table_languages; ++l) {
                // Entries of other languages would be dropped by set_string anyway; skipping them
                // here spares converting texts that are not needed.
                if (!m_export_mode && l != m_language)
                    continue;
                set_string(static_cast<std::uint8_t>(l), static_cast<std::int16_t>(n),
                           QString::fromUtf8(builtin_text(n, l)));
            }
        }
    }
}

void TSprachServer::load_language(std::uint8_t language)
{
    if (language < k_table_languages) {
        apply_table(language);
        m_any_loaded = true;
        set_text_language(language);
        load_qt_texts(language);
        return;
    }
    // No texts of its own: keep what is loaded, but never leave the program with only "*".
    if (!m_any_loaded) {
        apply_table(lang_german);
        m_any_loaded = true;
        set_text_language(lang_german);
        load_qt_texts(lang_german);
    }
    // From here on set_string accepts texts of the new language only, while those already loaded
    // stay in place.
    m_language = language;
}

QString TSprachServer::get_string(std::uint32_t number) const
{
    // A negative number from the provider arrives as a huge unsigned value and fails this test; -1
    // comes out as ###undefined no. -1###.
    if (number <= static_cast<std::uint32_t>(max_text))
        return m_texts[number];
    return Format(QStringLiteral("###undefined no. %d###"), static_cast<std::int32_t>(number));
}

void TSprachServer::set_string(std::uint8_t language, std::int16_t number, const QString& text)
{
    if (m_export_mode) {
        export_string(language, number, text);
        return;
    }
    if (language != m_language)
        return;
    // Slot 0 is reserved and negative numbers have no slot.
    if (number < 1 || number > max_text) {
        ShowMessage(QStringLiteral("fatal error 1 TSprachserver.set_string"));
        return;
    }
    m_texts[static_cast<std::size_t>(number)] = text;
}

int TSprachServer::language_index() const
{
    switch (m_language) {
    case lang_english:
        return 1;
    case lang_french:
        return 2;
    default:
        return 0;
    }
}

void TSprachServer::export_strings()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Sprachexport");
    request.file_name = QStringLiteral("texts.xlsx");
    request.filters = QStringList{QStringLiteral("Excel (*.xlsx)")};
    request.default_suffix = QStringLiteral("xlsx");
    QString path = message_service().save_file_name(request);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");

    auto writer = std::make_unique<SpreadsheetWriter>();
    QString error;
    if (!writer->open(path, &error) || !writer->add_sheet(QStringLiteral("Texte"))) {
        ShowMessage(file_not_written_text(path, error));
        return;
    }
    error_msg(QStringLiteral("Portierung nach Excel!"));
    m_excel = std::move(writer);
    // The loaded texts are not touched: in export mode set_string only writes cells.
    const std::uint8_t loaded = m_language;
    m_export_mode = true;
    // The argument only sets m_language here: all three languages are written, and they come from
    // the built-in table, not from m_texts.
    apply_table(lang_german);
    m_export_mode = false;
    // apply_table has left German in m_language; without this, set_string would drop English texts
    // after an export from an English program.
    m_language = loaded;
    const bool ok = m_excel->close(&error);
    m_excel.reset();
    if (!ok) {
        ShowMessage(file_not_written_text(path, error));
        return;
    }
    ShowMessage(QStringLiteral("Sprachexport beendet!"));
    desktop_open_file(path);
}

void TSprachServer::export_string(std::uint8_t language, std::int16_t number, const QString& text)
{
    if (!m_excel || number < 1)
        return;
    const int row = number - 1;  // the sheet's first row holds text 1
    // The number is written once per row, with the German text. Text 500 fills row 499: its number
    // in column 0, then German, English and French in columns 1 to 3.
    if (language == lang_german)
        m_excel->write_number(row, 0, number);
    int column = 4;
    switch (language) {
    case lang_german:
        column = 1;
        break;
    case lang_english:
        column = 2;
        break;
    case lang_french:
        column = 3;
        break;
    default:
        error_msg(QStringLiteral("fatal error Tsprachserver.export_string: unsupported language"));
        break;
    }
    m_excel->write_text(row, column, quote_string(text) + QLatin1Char('\''));
}

}  // namespace tvx
