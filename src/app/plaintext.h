#pragma once
// The report interpreter: renders the parameter report from the template "printf.fmt" of
// the program folder against the object table. The template is a line script: every line is
// one command that prints a quoted text, a language text, a communication object in display
// units, a report variable, tests a condition or loops over the selected position sets.
// No widgets; every report goes through the message service (error_msg).
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tvx {

class TCommblock;
class TGlob;
class TPhys_Units_Neu;
class TPrint_user_parameters;

class TPlain_text {
public:
    // Line kinds of the template.
    enum Kind : int {
        k_comment = 0,
        k_print = 1,
        k_print_caps = 2,
        k_underline = 3,
        k_underline_spaced = 4,
        k_heading = 5,
        k_heading_spaced = 6,
        k_char = 7,
        k_variable = 8,
        k_sz = 9,
        k_cz = 10,
        k_object = 11,
        k_object_table = 12,
        k_cc = 13,
        k_sc = 14,
        k_ifdef = 15,
        k_endif = 16,
        k_loopstart = 17,
        k_loopend = 18,
        k_skipped = 19,
        k_unknown = 20,
    };

    // Works on the global state's services (units, drive identity, user data, processor).
    explicit TPlain_text(TGlob& g);

    // The object table to report; set just before each run.
    TCommblock* commblock = nullptr;
    std::uint32_t page_counter = 0;
    std::int32_t loop_start_line = 0;
    bool in_loop = false;
    bool align_done = false;
    std::uint8_t din_mode_code = 0;

    // Renders "printf.fmt" of the program folder into `output_file`; on failure shows text 76
    // after the interpreter's own messages and returns false.
    bool make_report(const QString& output_file);
    // The interpreter: 1 when the output was written, 0 after a reported failure (nothing is
    // written then; an older file stays as it was).
    int inter_p(const QString& template_file, const QString& output_file);

    int ip_erkenne_format(const QString& line, bool skipping);
    // Report variable `number`; false for a number that is not one.
    bool ip_find_var(std::int64_t number, QString& text);
    // A "/V" line: 1 with the padded text, 0 after its message.
    int ip_variable(const QString& line, QString& text);
    // An "/IFDEF" line; false (after its messages) for an unknown name.
    bool ip_ifdef(const QString& line, std::int32_t& false_ifdefs, std::int32_t& open_ifdefs);
    // False when there is no open condition.
    bool ip_endif(std::int32_t& false_ifdefs, std::int32_t& open_ifdefs);
    void ip_loopstart(int line_index);
    // The index of the line to go on after (the loop start again, or this line).
    int ip_loopend(int line_index);
    void ip_error(int code, int line_index);
    // Adds a text to the output, resolving its first text reference ("emit" is taken by Qt);
    // false when that reference is not a number (a template error).
    bool emit_text(QStringList& out, const QString& text, bool upper);

    // The text of an error code of ip_error.
    static QString error_text(int code);
    // A "/KO" format: exactly one conversion of d i u x X e E f F g G with flags, width and
    // precision ("%%" besides is allowed). `conversion` gets its letter.
    static bool check_object_format(const QString& format, QChar& conversion);
    // The unit kind of a unit name of "/KO" (24 for an unknown name).
    static int unit_kind_of(const QString& name);

private:
    // One template line of a command with its quoted text; false when there is none.
    static bool quoted_text(const QString& line, QString& text);
    // The text of a reference field "n" or "n,w": text n with `remove` characters removed,
    // padded on the right to w. False when n or w is not a number.
    static bool reference_text(const QString& field, const QString& remove, QString& text);
    bool underline(QStringList& out, bool spaced);
    bool heading(QStringList& out, const QString& text, bool spaced);
    bool object_command(const QString& line, QString& text);
    // "/KOS": consumes its table rows (moves `index` to the last row read).
    bool object_table_command(const QStringList& lines, int& index, QStringList& out);
    void write_output(const QStringList& fragments, const QString& output_file, bool& ok);

    // ---- variables
    std::int32_t V(const char* name);
    std::int32_t I(const char* name);
    double F(int kind) const;
    QString U(int quantity) const;
    int D(int quantity) const;
    double P(std::int32_t raw) const;
    void pset(int set);
    QString torque_suffix() const;
    double ain_current_factor() const;
    QString din_text(int input);
    QString page_text();
    QString setpoint_source(const char* object, bool first);
    QString analog_monitor_signal(const char* object);
    QString analog_monitor_scale(const char* object, const char* scale);
    QString homing_text(int variable);
    QString position_row();
    QString dout_function(std::uint32_t code) const;
    bool identity_variable(std::int64_t n, QString& text);
    bool drive_variable(std::int64_t n, QString& text);
    bool position_variable(std::int64_t n, QString& text);

    TPrint_user_parameters& user();
    const TPhys_Units_Neu& units() const;

    TGlob& m_g;
    QString m_last_quoted;
    bool m_missing = false;  // an object of the variable being made is not in the table
};

}  // namespace tvx
