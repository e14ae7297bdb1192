#include "app/print_user_parameters.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/inifile.h"
#include "core/msgdlg.h"

#include <QDateTime>
#include <QLocale>

namespace tvx {

namespace {
const QString k_section = QStringLiteral("printer");

// A number of the settings file that must fit [lo, hi]; false when it is there and does not.
bool read_ranged(const IniFile& ini, const char* key, qint64 lo, qint64 hi, qint64& value)
{
    const QString k = QLatin1String(key);
    if (!ini.value_exists(k_section, k)) {
        value = 0;
        return true;
    }
    qint64 v = 0;
    if (!parse_data_number(ini.read_string(k_section, k).trimmed(), &v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}
}  // namespace

void TPrint_user_parameters::load(const QString& file_name)
{
    ini_name = file_name;
    date_stamp.clear();
    const IniFile ini(file_name);
    auftrag = ini.read_string(k_section, QStringLiteral("auftrag"));
    comment1 = ini.read_string(k_section, QStringLiteral("comment1"));
    comment2 = ini.read_string(k_section, QStringLiteral("comment2"));
    motor_data = ini.read_string(k_section, QStringLiteral("motor_data"));
    Posi = ini.read_bool(k_section, QStringLiteral("Posi"), false);
    Sync = ini.read_bool(k_section, QStringLiteral("Sync"), false);
    qint64 v = 0;
    if (!read_ranged(ini, "l_posstart", 0, UINT32_MAX, v)) {
        error_msg(QStringLiteral("Range check error"));
        return;
    }
    l_posstart = static_cast<std::uint32_t>(v);
    if (!read_ranged(ini, "l_posend", 0, UINT32_MAX, v)) {
        error_msg(QStringLiteral("Range check error"));
        return;
    }
    l_posend = static_cast<std::uint32_t>(v);
    if (!read_ranged(ini, "li_gb_inx", INT32_MIN, INT32_MAX, v)) {
        error_msg(QStringLiteral("Range check error"));
        return;
    }
    li_gb_inx = static_cast<std::int32_t>(v);
}

bool TPrint_user_parameters::save() const
{
    // Never loaded: there is no settings file to write (and no file of that name is made).
    if (ini_name.isEmpty() || ini_name == QLatin1String("uninitialized"))
        return false;
    IniFile ini;
    ini.load(ini_name);
    ini.write_string(k_section, QStringLiteral("auftrag"), auftrag);
    ini.write_string(k_section, QStringLiteral("comment1"), comment1);
    ini.write_string(k_section, QStringLiteral("comment2"), comment2);
    ini.write_string(k_section, QStringLiteral("motor_data"), motor_data);
    ini.write_bool(k_section, QStringLiteral("Posi"), Posi);
    ini.write_bool(k_section, QStringLiteral("Sync"), Sync);
    ini.write_int(k_section, QStringLiteral("l_posstart"), l_posstart);
    ini.write_int(k_section, QStringLiteral("l_posend"), l_posend);
    ini.write_int(k_section, QStringLiteral("li_gb_inx"), li_gb_inx);
    return ini.save_reported([this](const QString& error) {
        error_msg(own_text(own::settings_file_not_written).arg(ini_name, error));
    });
}

namespace {

// The system's date format when it speaks the report's language, else that language's usual
// one: a French report never gets an English month (nor a system without a language of its
// own, whose short format spells the month in English).
QLocale report_locale()
{
    const QLocale system;
    const int language = text_language();
    const QLocale::Language want =
        language == 0 ? QLocale::German : language == 2 ? QLocale::French : QLocale::English;
    return system.language() == want ? system : QLocale(want);
}

}  // namespace

void TPrint_user_parameters::set_date()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = report_locale();
    date_stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 locale.toString(now.time(), QLocale::ShortFormat);
}

std::shared_ptr<TPrint_user_parameters> make_print_params(TGlob& g)
{
    auto p = std::make_shared<TPrint_user_parameters>();
    p->load(g.ini_name);
    p->set_date();
    return p;
}

}  // namespace tvx
