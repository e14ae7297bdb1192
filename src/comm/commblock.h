#pragma once
// The table of the drive's communication objects: descriptors from "commobj.ini", the current
// values, internal values and limits, one copy of every position object per position set
// (with the fixed sharing of copies between sets), the save lists of "paraset.ini", the
// parameter-set files, the transfer scan and the table export.
// Dialogs name objects; the table turns names into addresses and holds the offline values.
// Internal errors are shown with error_msg and the operation returns false / 0 / "".
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvx {

class IniFile;
class TPosition_set;

// Module through which the drive addresses an object (selects the request prefix).
enum tModule : std::uint8_t { NORM = 0, RS232 = 1, CAN = 2 };

// Access of an object.
enum tCommType : std::uint8_t { ro = 0, wo = 1, nrw = 2, rw = 3 };

// Unit kinds; the numbers are those of the physical-units service.
enum tUnitKind : std::uint8_t {
    ST_U_AMPL = 0,
    ST_U_CURR = 1,
    ST_U_PERC = 5,
    ST_U_POS = 6,
    ST_U_POS32 = 7,
    ST_U_SPEED = 9,
    ST_U_ACCEL = 12,
    ST_U_TEMP = 13,
    ST_U_TIME = 14,
    ST_U_TORQUE = 15,
    ST_U_VOLT = 16,
    ST_U_ROTOR_ANGLE = 18,
    ST_U_32BIT = 19,
    ST_U_RESIST = 20,
    ST_U_INDUK = 21,
    ST_U_NONE = 23,
    ST_U_UNKNOWN = 24,
};

// One communication object, a plain value record. Lookups copy an entry into the caller's
// record; writes take the caller's record and change one field of the matching entry.
struct tCommObject {
    QString name;
    QString descriptor;
    bool is_signed = false;
    std::uint8_t module = NORM;
    std::uint32_t adr = 0;
    std::int32_t intern_value = 0;
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool pos = false;           // kept once per position set
    bool has_actval = false;    // has an internal actual value besides its value
    bool servo_limits = false;  // limits come from the drive
    bool sim_8888 = false;      // answered by the communication processor itself
    bool in_dco = false;        // found in the parameter file last loaded
    std::uint8_t commtype = rw;
    std::uint8_t st_u = ST_U_NONE;
};

// Header of a parameter-set file.
struct tVersionInfo {
    static constexpr int comment_count = 100;
    QString controller;   // "Regler="
    QString motor;        // "Motor="
    QString description;  // "Description="
    std::array<QString, comment_count> comment;  // comment[0] is comment line 1 ("$0001=")
    QString version;      // "Version" line as read: the rest of the line, starting with "="
};

// What the table needs of the physical-units service for the unit texts and the export.
// The program installs an adapter on the units service; without one the base texts are used.
class CommUnitSource {
public:
    virtual ~CommUnitSource() = default;
    // quantity 0 position, 1 speed, 2 acceleration
    virtual QString unit_string(int quantity) const = 0;
    virtual int unit_decimals(int quantity) const = 0;
    virtual bool torque_in_nm() const = 0;
    // Scale factor of a unit kind (drive value per base unit).
    virtual double factor(int unit_kind) const = 0;
};

class TCommblock {
public:
    // Capacities of the fixed lists.
    static constexpr int C_MAX_NOPOS = 5376;   // normal list and RS232 list
    static constexpr int C_MAX_POS = 50;       // position objects per set
    static constexpr int C_POS_SETS = 72;
    static constexpr int C_MAX_USER = 5375;
    static constexpr int C_MAX_POSI = 29;
    static constexpr int C_MAX_RO = 600;
    // Address of the position object that every set keeps for itself, like the set selector.
    static constexpr std::uint32_t C_PRIVATE_ADR = 0x2710;
    // Field codes of write_intern.
    enum : int { F_INTERN = 0, F_VALUE = 1, F_MIN = 2, F_MAX = 3, F_IN_DCO = 4 };

    // Builds the empty table and reads the descriptors when the descriptor file exists.
    TCommblock(const QString& version, const QString& savelist_path, const QString& descriptor_path);
    ~TCommblock();
    TCommblock(const TCommblock&) = delete;
    TCommblock& operator=(const TCommblock&) = delete;

    // ---- lookups and value access
    bool get_by_name(tCommObject& obj);
    bool get_by_name_pos0(tCommObject& obj);
    bool get_by_adr(tCommObject& obj, std::uint8_t module);
    bool get_by_adr_index(tCommObject& obj, std::uint8_t module, int& index);
    bool read(tCommObject& obj);
    bool write_value(const tCommObject& obj);
    bool write_intern_value(const tCommObject& obj);
    bool write_border(const tCommObject& obj, bool upper);
    bool write_intern(const tCommObject& obj, int field, std::uint8_t module);
    void clear_values();

    // ---- position sets
    void set_position_no(std::int64_t set);
    int get_position_no() const { return m_t.posselect; }
    void set_all_positions(bool on) { m_t.all_positions = on; }
    bool get_all_positions() const { return m_t.all_positions; }
    int pos_obj_mirror(int set, int index);
    // The selection of sets that files and the transfer count visit (owned by the global
    // state). Without one, all sets 0..71 are taken.
    void set_position_list(TPosition_set* list) { m_position_list = list; }
    TPosition_set* position_list() const { return m_position_list; }

    // ---- objects whose limits come from the drive
    bool get_first_borderobj(tCommObject& obj);
    bool get_next_borderobj(tCommObject& obj);

    // ---- transfer scan
    void set_pset_mode(bool on) { m_pset_mode = on; }
    bool get_pset_mode() const { return m_pset_mode; }
    bool start_scanmode(int mode);
    bool findnext(tCommObject& obj, bool& value_flag);
    int get_tx_cycles();
    bool correct_attributes(const tCommObject& obj);

    // ---- unit kinds
    QString EnumUnit2String(int kind, bool base);
    int EnumUnit2Digits(int kind, bool base);
    void set_unit_source(const CommUnitSource* source) { m_units = source; }

    // ---- descriptors and save lists
    void store_tc(const tCommObject& obj);
    void check_borders_8888();
    bool readin_descriptors(const QString& path);
    bool readin_single_descriptor(const IniFile& ini, int section, tCommObject& obj);
    bool read_pset_from_file(std::uint32_t identifier);
    void database_add(int list, std::uint32_t value);
    void database_gen_inx();
    void gen_default_ko(tCommObject& obj, std::uint32_t address, bool position);
    // Development check: lists read/write objects missing from the save lists; writes the
    // result lines to "errors.txt" in the data folder. False when that file cannot be written.
    bool database_check();

    // ---- parameter-set files
    // Writes the table as a parameter-set file (atomically). False, with a message, when the
    // file cannot be written; the old file then stays whole. An empty path writes nothing.
    bool write_to_file(const QString& path);
    // Loads a file. The table changes only when the whole file was read.
    bool read_from_file(const QString& path);
    // Position sets 0..n-1 that the file loaded last held whole; fewer than C_POS_SETS means the
    // file was incomplete (cut short, also inside a set's section, or of a writer with fewer
    // sets): the other sets hold nothing.
    int loaded_position_sets() const { return m_t.loaded_sets; }
    // The sets a file lacked when it held only `loaded` of them, as a text ("17 to 71").
    static QString missing_sets_text(int loaded);
    // Reads the header of a file into `info` only; the table stays untouched.
    bool peek_version_info(const QString& path, tVersionInfo& info);
    void set_version_info(const tVersionInfo& info) { m_t.header = info; }
    const tVersionInfo& get_version_info() const { return m_t.header; }
    void init_version_info();
    QString get_file_name() const { return m_t.file_name; }
    bool test_write_position(int set, const QString& name);
    // One object line of a parameter-set file: -1 malformed, 0 end of section, 1 found
    // (obj filled, value in value or intern_value), 2 address unknown.
    int read_next_commobj(const QString& line, tCommObject& obj);
    QString get_version() const { return m_version; }
    // Source of the global extended-messaging switch (header format errors are shown only
    // while it is on). Without one they are not shown.
    void set_exp_messaging_source(std::function<bool()> source) { m_exp_messaging = std::move(source); }

    // ---- table export (.xlsx); opens the file with the desktop's program when `open` is set
    bool export_excel(const QString& path, bool open = true);
    // The cells of that export in the order written (row and column from 0), for any sheet.
    struct ExportCell {
        int row = 0;
        int col = 0;
        QString text;
        double number = 0.0;
        bool is_number = false;
    };
    void export_cells(const std::function<void(const ExportCell&)>& sink);

    // ---- read access to the lists (emulator, export, checks)
    int normal_count() const { return m_t.count_nopos; }
    const tCommObject& normal_at(int i) const { return m_t.nopos[static_cast<std::size_t>(i)]; }
    int rs232_count() const { return m_t.count_rs232; }
    const tCommObject& rs232_at(int i) const { return m_t.rs232[static_cast<std::size_t>(i)]; }
    int pos_count() const { return m_t.count_pos; }
    const tCommObject& pos_at(int set, int i) const { return m_t.posobj[pos_slot(set, i)]; }

    struct SaveEntry {
        std::uint16_t adr = 0;
        std::uint8_t module = NORM;  // USER entries only
        int index = -1;              // into the normal list (USER, RO) or position list (POSI)
    };
    int user_count() const { return m_user_count; }
    const SaveEntry& user_at(int i) const { return m_user[static_cast<std::size_t>(i)]; }
    int posi_count() const { return m_posi_count; }
    const SaveEntry& posi_at(int i) const { return m_posi[static_cast<std::size_t>(i)]; }
    int ro_count() const { return m_ro_count; }
    const SaveEntry& ro_at(int i) const { return m_ro[static_cast<std::size_t>(i)]; }

    QString savelist_path() const { return m_savelist_path; }

private:
    // Everything a parameter-set load may change; a load works on a copy and commits it whole.
    struct Tables {
        std::vector<tCommObject> nopos;   // C_MAX_NOPOS
        std::vector<tCommObject> rs232;   // C_MAX_NOPOS
        std::vector<tCommObject> posobj;  // C_POS_SETS * C_MAX_POS
        int count_nopos = 0;
        int count_rs232 = 0;
        int count_pos = 0;
        int posselect = 0;
        bool all_positions = false;
        tVersionInfo header;
        QString file_name;
        int loaded_sets = C_POS_SETS;  // position sets the last loaded file held (0.. in order)
    };

    static std::size_t pos_slot(int set, int i)
    {
        return static_cast<std::size_t>(set) * C_MAX_POS + static_cast<std::size_t>(i);
    }
    tCommObject& pos_entry(int set, int i) { return m_t.posobj[pos_slot(set, i)]; }
    void copy_position_set0();
    // The steps of database_gen_inx before the copy of set 0; false when they ended early.
    bool index_save_lists();
    bool check_object(const tCommObject& entry, const tCommObject& rec, int field) const;
    static bool set_field(tCommObject& entry, const tCommObject& rec, int field);
    std::vector<std::uint32_t> selected_sets() const;
    bool scan_accepts(const tCommObject& obj) const;
    int next_accepted_nopos(int from) const;
    int next_accepted_pos(int from);
    // Every message of the table goes through here, so a load can hold its messages back
    // until the table is consistent again.
    void msg(const QString& text);
    bool parse_header(const QStringList& lines, tVersionInfo& info);
    int read_next_commobj(const QString& line, tCommObject& obj, bool& intern_line);
    bool load_lines(const QStringList& lines, const QString& path);
    void apply_loaded(const tCommObject& line_obj, bool intern_line, bool position_section, bool& reported_8888);
    // Whether a position section held a value line (by address) for every field a file has for
    // the set.
    bool position_section_complete(int set, const std::vector<std::uint32_t>& held);
    bool write_position_allowed(int set, const tCommObject& obj);
    QString object_line(const tCommObject& obj, bool intern_line) const;
    static QString one_line(const QString& text);

    QString m_version;
    QString m_savelist_path;
    Tables m_t;

    bool m_pset_mode = false;
    std::vector<SaveEntry> m_user;  // C_MAX_USER
    std::vector<SaveEntry> m_posi;  // C_MAX_POSI
    std::vector<SaveEntry> m_ro;    // C_MAX_RO
    int m_user_count = 0;
    int m_posi_count = 0;
    int m_ro_count = 0;

    // scan state
    int m_scanmode = 0;
    int m_scan_index = -1;
    bool m_phase_nopos = false;
    bool m_phase_ro = false;
    bool m_phase_pos = false;
    bool m_toggle_intern = false;
    bool m_scan_ended = true;
    int m_cursor_user = 0;
    int m_cursor_posi = 0;
    int m_cursor_ro = 0;

    // border iteration
    int m_border_index = 0;
    int m_border_phase = 0;  // 0 normal list, 1 position list, 2 done

    TPosition_set* m_position_list = nullptr;
    const CommUnitSource* m_units = nullptr;
    std::function<bool()> m_exp_messaging;
    QStringList* m_deferred = nullptr;
};

}  // namespace tvx
