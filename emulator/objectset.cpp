#include "emulator/objectset.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <numbers>

namespace tvx::emu {

namespace {

EmuObjectSpec spec(const char* name, quint16 adr, bool is_signed, int access = acc_rw, int module = mod_norm)
{
    EmuObjectSpec s;
    s.name = QString::fromLatin1(name);
    s.adr = adr;
    s.is_signed = is_signed;
    s.access = access;
    s.module = module;
    return s;
}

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
    v.push_back(limited(spec("rs232_stat_sum", 0x0014, false, acc_ro), 0, -1, 0x8000));
    v.push_back(limited(spec("rs232_kommando", 0x0020, false, acc_wo), 0, -1));
    v.push_back(limited(spec("srvc_commiss_state", 0x0025, false), 0, -1));
    v.push_back(limited(spec("spdc_ctrl_gain", 0x0030, false), 0, 0x00FFFFFF, 0x00010000));
    v.push_back(limited(spec("spdc_n_ref_lim_pos", 0x0032, true), 0, 0x7FFFFFFF, 0x00300000));
    v.push_back(limited(spec("stat_conf2_1", 0x0036, false), 0, -1));
    auto imax = limited(spec("currc_i_max", 0x0040, true), 0, 0x00200000, 0x00080000);
    imax.has_actval = true;
    imax.restrict = true;
    v.push_back(imax);
    v.push_back(spec("posc_kv", 0x0050, false));  // no limits
    v.push_back(spec("srvc_reserved", 0x0060, false, acc_nrw));
    v.push_back(limited(spec("errh_err_field_0", 0x0082, false, acc_ro), 0, -1));
    v.push_back(limited(spec("errh_err_field_1", 0x0083, false, acc_ro), 0, -1));
    v.push_back(limited(spec("srvc_device_serial_num", 0x0094, false, acc_ro), 0, -1, 12345));
    v.push_back(limited(spec("mmc_conf", 0x00A0, false, acc_ro), 0, -1));
    v.push_back(limited(spec("can_node_id", 0x0100, false, acc_rw, mod_can), 1, 127, 1));
    v.push_back(limited(spec("rs232_unit_x_decimals", 0x0010, false, acc_rw, mod_rs232), 0, 6, 2));
    v.push_back(position(limited(spec("posi_bus0_pointer", 0x2700, false), 0, 71)));
    v.push_back(position(limited(spec("posi_bus0_x_end_h", 0x2701, true), INT32_MIN, INT32_MAX)));
    v.push_back(position(limited(spec("posi_bus0_a_acc", 0x2702, false), 1, 0x7FFFFFFF, 1000)));
    v.push_back(position(limited(spec("posi_bus0_a_dec", 0x2703, false), 1, 0x7FFFFFFF, 1000)));
    v.push_back(position(limited(spec("posi_bus0_v_max", 0x2704, false), 0, 0x7FFFFFFF, 0x100000)));
    v.push_back(position(limited(spec("posi_bus0_x_target", 0x2710, true), INT32_MIN, INT32_MAX)));
    return v;
}

bool load_object_set(const QString& data_dir, std::vector<EmuObjectSpec>* specs, QString* error)
{
    const QString path = QDir(data_dir).filePath(QStringLiteral("commobj.ini"));
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("no object descriptors in %1").arg(QDir::toNativeSeparators(data_dir));
        return false;
    }
    specs->clear();
    if (error)
        *error = QStringLiteral("reading %1 is not supported yet").arg(path);
    return false;
}

std::vector<qint32> default_recording(int channel)
{
    constexpr int n = 4096;
    std::vector<qint32> v(n);
    for (int i = 0; i < n; ++i) {
        switch (channel) {
        case 0:
            v[static_cast<std::size_t>(i)] = static_cast<qint32>(std::lround(10000.0 * std::sin(2.0 * std::numbers::pi * i / 256.0)));
            break;
        case 1:
            v[static_cast<std::size_t>(i)] = i * 100;
            break;
        case 2:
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
