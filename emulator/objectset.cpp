/*
 * Produces the object specs from which ObjectTable::build makes the drive's objects, and the
 * sample data of the default recordings. load_object_set() takes descriptors from the program's
 * file, lays the catalogue's start values and limits over them, and then appends the catalogue
 * objects not yet listed. builtin_object_set() needs no files at all. The order of the specs
 * matters, because the table numbers its objects in that order and lets the first of a name or
 * address win.
 */
#include "emulator/objectset.h"

#include "comm/commblock.h"
#include "emulator/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>
#include <set>

namespace tvx::emu {

namespace {

EmuObjectSpec object_def(const char* name, quint16 adr, bool is_signed, int access = acc_rw, int module = mod_norm)
{
    EmuObjectSpec s;
    s.name = QString::fromLatin1(name);
    s.adr = adr;
    s.is_signed = is_signed;
    s.access = access;
    s.module = module;
    return s;
}

// Gives a spec both limits and its start value. The limits are held as qint32, so the full range
// of an unsigned object is written as 0 to -1, the bit pattern of 0xFFFFFFFF. The start value is
// not checked against the limits; an object whose minimum is 1 has to pass its own.
EmuObjectSpec limited(EmuObjectSpec s, qint32 min, qint32 max, qint32 start = 0)
{
    s.has_min = s.has_max = true;
    s.min = min;
    s.max = max;
    s.start = start;
    return s;
}

EmuObjectSpec position(EmuObjectSpec s)
{
    s.pos = true;
    return s;
}

}  // namespace

std::vector<EmuObjectSpec> builtin_object_set()
{
    std::vector<EmuObjectSpec> v;
    v.push_back(limited(object_def("rs232_stat_sum", 0x0014, false, acc_ro), 0, -1, 0x8000));
    v.push_back(limited(object_def("rs232_kommando", 0x0020, false, acc_wo), 0, -1));
    v.push_back(limited(object_def("srvc_commiss_state", 0x0025, false), 0, -1));
    v.push_back(limited(object_def("spdc_ctrl_gain", 0x0030, false), 0, 0x00FFFFFF, 0x00010000));
    v.push_back(limited(object_def("spdc_n_ref_lim_pos", 0x0032, true), 0, 0x7FFFFFFF, 0x00300000));
    v.push_back(limited(object_def("stat_conf2_1", 0x0036, false), 0, -1));
    auto imax = limited(object_def("currc_i_max", 0x0040, true), 0, 0x00200000, 0x00080000);
    // The one built-in object with an actual value of its own and with clamping: a write above
    // 0x00200000 is meant to be cut to the limit, not refused.
    imax.has_actval = true;
    imax.restrict = true;
    v.push_back(imax);
    v.push_back(object_def("posc_kv", 0x0050, false));  // no limits
    v.push_back(object_def("srvc_reserved", 0x0060, false, acc_nrw));
    v.push_back(limited(object_def("errh_err_field_0", 0x0082, false, acc_ro), 0, -1));
    v.push_back(limited(object_def("errh_err_field_1", 0x0083, false, acc_ro), 0, -1));
    v.push_back(limited(object_def("srvc_device_serial_num", 0x0094, false, acc_ro), 0, -1, 12345));
    v.push_back(limited(object_def("mmc_conf", 0x00A0, false, acc_ro), 0, -1));
    v.push_back(limited(object_def("can_node_id", 0x0100, false, acc_rw, mod_can), 1, 127, 1));
    v.push_back(limited(object_def("rs232_unit_x_decimals", 0x0010, false, acc_rw, mod_rs232), 0, 6, 2));
    // The maximum is the last valid set number, k_position_sets - 1, and has to follow that
    // constant.
    v.push_back(position(limited(object_def("posi_bus0_pointer", 0x2700, false), 0, 71)));
    v.push_back(position(limited(object_def("posi_bus0_x_end_h", 0x2701, true), INT32_MIN, INT32_MAX)));
    v.push_back(position(limited(object_def("posi_bus0_a_acc", 0x2702, false), 1, 0x7FFFFFFF, 1000)));
    v.push_back(position(limited(object_def("posi_bus0_a_dec", 0x2703, false), 1, 0x7FFFFFFF, 1000)));
    v.push_back(position(limited(object_def("posi_bus0_v_max", 0x2704, false), 0, 0x7FFFFFFF, 0x100000)));
    v.push_back(position(limited(object_def("posi_bus0_x_target", 0x2710, true), INT32_MIN, INT32_MAX)));
    return v;
}

namespace {

EmuObjectSpec from_descriptor(const tCommObject& o)
{
    EmuObjectSpec s;
    s.name = o.name;
    s.adr = static_cast<quint16>(o.adr);
    s.module = o.module;
    s.is_signed = o.is_signed;
    s.access = o.commtype;
    s.pos = o.pos;
    s.has_actval = o.has_actval;
    return s;
}

// Overwrites start value and limits and nothing else, so name, access and signedness stay as the
// descriptor gave them. The restrict flag keeps its default, which makes loaded objects refuse
// values out of range.
void apply_profile(EmuObjectSpec& s, const CatalogueEntry& e)
{
    s.start = e.start;
    s.has_min = s.has_max = true;
    s.min = e.min;
    s.max = e.max;
}

}  // namespace

QString find_catalogue(const QString& data_dir)
{
    const QString beside_data = Catalogue::default_path(data_dir);
    if (QFileInfo::exists(beside_data))
        return beside_data;
    // A build tree keeps the catalogue beside the emulator program, not among the data files.
    if (QCoreApplication::instance()) {
        // Qt knows the program's folder once an application object exists; without one this place
        // is skipped and the result may be empty.
        const QString beside_program = Catalogue::default_path(QCoreApplication::applicationDirPath());
        if (QFileInfo::exists(beside_program))
            return beside_program;
    }
    return {};
}

// Either source is enough by itself. With the descriptor file alone, objects start at 0 and have
// no limits; with the catalogue alone, its entries supply the descriptors too. The specs are
// cleared at the start, so a failed call leaves them empty.
bool load_object_set(const QString& data_dir, std::vector<EmuObjectSpec>* specs, QString* error)
{
    specs->clear();
    const QString commobj = QDir(data_dir).filePath(QStringLiteral("commobj.ini"));
    const QString catalogue_path = find_catalogue(data_dir);
    Catalogue catalogue;
    QString cat_error;
    const bool have_catalogue = !catalogue_path.isEmpty() && catalogue.load(catalogue_path, &cat_error);
    if (!QFileInfo::exists(commobj) && !have_catalogue) {
        if (error)
            *error = QStringLiteral("no object descriptors in %1").arg(QDir::toNativeSeparators(data_dir));
        return false;
    }
    QStringList notes;
    if (!have_catalogue)
        notes << (catalogue_path.isEmpty() ? QStringLiteral("no object catalogue; start values 0, no limits") : cat_error);

    // The same descriptors as the program, in the table's order.
    std::set<quint32> known;
    // Module and address together identify an object, as the same address may occur in several
    // modules: module 2 with address 0x0100 gives 0x20100.
    auto key = [](int module, quint32 adr) { return static_cast<quint32>(module) << 16 | adr; };
    if (QFileInfo::exists(commobj)) {
        const TCommblock table(QString(), QString(), commobj);
        auto take = [&](const tCommObject& o) {
            EmuObjectSpec s = from_descriptor(o);
            if (have_catalogue) {
                if (const CatalogueEntry* e = catalogue.find(s.adr, static_cast<std::uint8_t>(s.module)))
                    apply_profile(s, *e);
            }
            known.insert(key(s.module, s.adr));
            specs->push_back(s);
        };
        // One spec per position object will do, since ObjectTable::build makes the slots for the
        // position sets from its pos flag.
        for (int i = 0; i < table.pos_count(); ++i)
            take(table.pos_at(0, i));
        for (int i = 0; i < table.normal_count(); ++i)
            take(table.normal_at(i));
        for (int i = 0; i < table.rs232_count(); ++i)
            take(table.rs232_at(i));
        if (specs->empty())
            notes << QStringLiteral("%1 holds no objects").arg(commobj);
    } else {
        notes << QStringLiteral("no commobj.ini; objects from the catalogue");
    }
    // The drive knows its objects whether or not the program's file describes them.
    if (have_catalogue) {
        for (const CatalogueEntry& e : catalogue.entries()) {
            // The program's descriptor takes precedence over the catalogue's. New keys are added
            // to the set as well, so a second catalogue entry with the same module and address is
            // dropped.
            if (known.count(key(e.module, e.adr)))
                continue;
            EmuObjectSpec s;
            s.name = e.name;
            s.adr = e.adr;
            s.module = e.module;
            s.is_signed = e.is_signed;
            s.access = e.access;
            s.pos = e.pos;
            s.has_actval = e.has_actval;
            apply_profile(s, e);
            known.insert(key(s.module, s.adr));
            specs->push_back(s);
        }
    }
    // Written on success too, and empty when there was nothing to note, so the return value tells
    // success from failure, not this text.
    if (error)
        *error = notes.join(QStringLiteral("; "));
    return !specs->empty();
}

std::vector<qint32> default_recording(int channel)
{
    constexpr int n = 4096;
    std::vector<qint32> v(n);
    for (int i = 0; i < n; ++i) {
        switch (channel) {
        case 0:
            // One period is 256 samples, so the recording holds 16 of them; sample 64 is the first
            // peak, 10000.
            v[static_cast<std::size_t>(i)] = static_cast<qint32>(std::lround(10000.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
            break;
        case 1:
            v[static_cast<std::size_t>(i)] = i * 100;
            break;
        case 2:
            // The level changes after 64 samples: 0 to 63 give 5000, 64 to 127 give -5000, and so
            // on.
            v[static_cast<std::size_t>(i)] = (i / 64) % 2 ? -5000 : 5000;
            break;
        default:
            v[static_cast<std::size_t>(i)] = i;
            break;
        }
    }
    return v;
}

}  // namespace tvx::emu
