#pragma once
// The communication log window "RS232": every line the communication processor sends and
// receives, its state and its time-out count, with two filters that hold back the lines of
// routine polling. It logs nothing until it has been shown once; it empties itself when it
// holds more than 800 lines. The degree key (°) shows or hides the filter panel.
#include "comm/commlogsink.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tvx {

class TCommProc;
struct TWindowRect;

class TCommLogWindow : public QWidget, public TCommLogSink {
    Q_OBJECT
public:
    static constexpr int max_lines = 800;
    static constexpr char16_t filter_key = 176;  // the degree sign

    explicit TCommLogWindow(QWidget* parent = nullptr);
    ~TCommLogWindow() override;

    // Takes the processor's reports; "CLR" restarts its time-out count. A window that goes
    // before the processor detaches itself when it is the global state's processor; for any
    // other, its owner calls attach(nullptr) first.
    void attach(TCommProc* proc);
    // What "Cancel" does: the main window's menu item that shows and hides the log (it
    // toggles its check mark and calls show_log). Without one the window hides itself.
    void set_cancel_handler(std::function<void()> handler) { m_on_cancel = std::move(handler); }
    // Called on activation, so the main window can tick its menu item.
    void set_activate_handler(std::function<void()> handler) { m_on_activate = std::move(handler); }

    // ---- TCommLogSink
    void debug_out(const QString& line) override;
    void show_timeout_count(std::uint32_t count) override;
    bool log_active() const override { return m_log_active; }
    void show_state_text(const QString& text) override;
    void show_log(bool visible) override;

    // ---- filter panel: 0 hidden (nothing filtered), 1 shown with both filters on
    void filter_mode(int mode);
    int get_filter_mode() const { return m_filter_mode; }

    // The lines of the log, oldest first.
    const QStringList& lines() const { return m_lines; }

    // Place and size, as the settings file keeps them.
    TWindowRect window_rect() const;
    void set_window_rect(const TWindowRect& rect);

    // ---- handlers
    void FormActivate();
    void but_sClick();
    void but_clrClick();
    void CancelBtnClick();
    // A typed character; true when it was the degree key (it is then consumed).
    bool Memo1KeyPress(QChar key);
    void set_strings();

    // ---- controls
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* timeout_ctr = nullptr;
    QLabel* lab_procstate = nullptr;
    QLabel* pan_task = nullptr;  // the task list's status text
    QPushButton* but_s = nullptr;
    QPushButton* but_clr = nullptr;
    QCheckBox* cb_no_Standart_KO = nullptr;
    QCheckBox* cb_no_Istwertef_KO = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void save_place();
    void watch_keys(QObject* object);

    TCommProc* m_proc = nullptr;
    std::function<void()> m_on_cancel;
    std::function<void()> m_on_activate;
    QStringList m_lines;
    bool m_log_active = false;
    int m_filter_mode = 0;
};

// The decimal form of a logged object answer ("<AAAA:VVVVVVVV "): " = " and the value as a
// signed number, or " = ????????" when the digits do not convert; other lines unchanged.
QString with_decimal_value(const QString& line);
// True when a filter of the log window holds the line back.
bool filtered_line(const QString& line, bool no_standard, bool no_actual_values);

}  // namespace tvx
