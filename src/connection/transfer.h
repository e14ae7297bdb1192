#pragma once
// The terminal window: the user types command lines for the drive and sees what comes back.
// Serial connection: each line goes out as a plain line (RESET! and INIT! first bring drive
// and port to 9600 baud). Offline: the address commands RIP, RIPL, SIP and SIPL work on the
// file's word image. No connection: the port is opened as a plain terminal at 9600 baud.
// Holds the task list's exclusive mode while open. The expert access code, typed as a line,
// switches the expert mode on; it is kept only as a digest and never sent, logged or kept.
#include "comm/drivesequence.h"
#include "ui/indicators.h"
#include "ui/updateform.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tvx {

// An address command of the offline mode.
struct TOfflineCommand {
    enum : int { rip = 0, ripl = 1, sip = 9, sipl = 11, none = 52 };
    int type = none;
    std::uint16_t address = 0;  // 12 bits
    std::uint16_t value16 = 0;
    std::uint32_t value32 = 0;
};

class TTransfer : public tUpdateForm {
    Q_OBJECT
public:
    // Lines kept in the window: beyond `max_lines` the oldest go until fewer than `keep_below`.
    static constexpr int max_lines = 200;
    static constexpr int keep_below = 100;
    // Settings key of the expert access code's digest ([Optionen]).
    static constexpr const char* code_key = "EXPERT_CODE";
    // Digest of the factory access code.
    static const char* const default_code_digest;

    explicit TTransfer(QWidget* parent = nullptr);
    ~TTransfer() override;

    std::uint8_t ser_Update() override;
    void win_reset() override;
    void set_strings() override;

    void add_sent_line(const QString& line);
    static bool parse_offline_command(const QString& line, TOfflineCommand& command);

    void but_SendenClick();
    void but_cancelClick();
    void Memo1DblClick();
    void Timer1Timer();

    // The connection mode the window works in (noted when it opened).
    std::uint8_t mode() const { return m_mode; }
    void set_mode(std::uint8_t mode) { m_mode = mode; }
    // The lines shown (the processor adds the received ones during its poll).
    const QStringList& lines() const { return m_lines; }
    QStringList history() const;

    QPushButton* but_Senden = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* lab_rec = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* but_cancel = nullptr;
    QPushButton* HelpBtn = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window takes the drive for itself: other windows wait while it is open.
    void build_take_the_drive();
    // The typed line out; "RESET!" and "INIT!" first bring drive and port to 9600 baud.
    void build_send_line();
    // An address command of the offline mode on the file's word image.
    bool build_offline_command();
    bool is_access_code(const QString& line) const;
    void trim_lines();
    void show_lines();
    void add_history(const QString& line);

    TDriveSequence m_seq;
    std::uint8_t m_mode = 0;
    // Lines typed and shown, not sent yet, oldest first: a line typed before the one before it
    // went out follows it, never takes its place.
    QStringList m_lines_pending;
    TOfflineCommand m_offline;
    bool m_offline_pending = false;
    TLaufschrift m_caption;
    QStringList m_lines;
    QStringList m_shown;
    QString m_code_digest;
    bool m_closing = false;
};

// Opens the terminal window (connection modes 0 to 4), unless another window holds the drive.
void menu_transfer();

}  // namespace tvx
