#pragma once
// The windows the opener registry opens, framed in the main window's area, with the emulator
// made ready to move and the windows brought to life as the user has them: what the walks over
// every window's drive buttons share (the stop-first walks, the walk for the starts of motion).
#include "shipped_windows.h"

#include "emulator/drivemotion.h"
#include "emulator/homing.h"
#include "positioning/dauertest.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <utility>
#include <vector>

namespace tvx::test {

inline constexpr qint32 k_turn = 65536;
// The operator panel's stops act in positioning with the output stage on and the axis homed.
inline constexpr std::uint32_t k_status_live = (1u << 14) | (1u << 15) | (1u << 20);
inline constexpr std::uint32_t k_din_enable = 1u << 9;

inline const QStringList k_setpoints = {QStringLiteral("spdc_n_ref_rs232"), QStringLiteral("spdc_n_ref_hilf_rs232"),
                                        QStringLiteral("currc_i_ref_rs232")};

// While a walk presses a button: its boxes go to `boxes`, and a dialog of its own that comes up
// is closed, so the walk goes on.
class PressAnswers {
public:
    explicit PressAnswers(MessageService& boxes) : m_before(message_service())
    {
        set_message_service(&boxes);
        QObject::connect(&m_closer, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        m_closer.start(0);
    }
    ~PressAnswers() { set_message_service(&m_before); }
    PressAnswers(const PressAnswers&) = delete;
    PressAnswers& operator=(const PressAnswers&) = delete;

private:
    MessageService& m_before;
    QTimer m_closer;
};

class DriveButtonsTest : public FramedWindowsTest {
protected:
    void SetUp() override
    {
        FramedWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        g.prog_folder = dir.path() + QLatin1Char('/');
        motion = drive.model<emu::DriveMotion>();
        homing = drive.model<emu::Homing>();
        ASSERT_TRUE(motion && homing);
        set_drive("seqc_opmode", 16);
        set_drive("ioh_din", static_cast<qint32>(k_din_enable));
        set_drive("commh_ctrlenab_log", 1);
        // A move of the drive's own: ten turns at 60 r/min.
        set_drive_in_set("posi_bus0_x_end_h", 0, 10 * k_turn);
        set_drive_in_set("posi_bus0_v_max", 0, 60 * 4096);
        boxes.allow(QStringLiteral("Start the endurance test?"), mr_yes);
        boxes.allow(QString());
    }

    // What the windows' stops need to be pressable, as the user has it: the output stage on, the
    // axis homed in positioning, the endurance test running.
    void bring_to_life(tUpdateForm* w, bool run_own = true)
    {
        set_drive("rs232_kommando", 1);
        g.statusregister->set_stat_sum(k_status_live);
        g.statusregister->set_ioh_din(k_din_enable);
        settle();
        if (auto* d = qobject_cast<TDauertestDlg*>(w); d && run_own && !d->running()) {
            QTest::mouseClick(d->but_start, Qt::LeftButton);
            run_until([&] { return motion->moving() || !d->running(); }, 20000);
        }
        g.statusregister->set_stat_sum(k_status_live);
        settle();
    }

    // The writes on the wire since the mark: object name and value.
    std::vector<std::pair<QString, quint32>> writes_of(int mark) const
    {
        std::vector<std::pair<QString, quint32>> out;
        const QStringList lines = wire();
        for (int i = mark; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(QLatin1Char(':'));
            if (f.size() < 3 || f[0] != QLatin1String("ow"))
                continue;
            const bool with_module = f.size() >= 4;
            const QString adr = with_module ? f[2] : f[1];
            const std::uint8_t module = with_module ? static_cast<std::uint8_t>(f[1].toUInt()) : 0;
            if (const CatalogueEntry* e = catalogue.find(static_cast<std::uint16_t>(adr.toUInt(nullptr, 16)), module))
                out.emplace_back(e->name, (with_module ? f[3] : f[2]).toUInt(nullptr, 16));
        }
        return out;
    }
    static QString text_of(const std::vector<std::pair<QString, quint32>>& writes)
    {
        QStringList t;
        for (const auto& [object, value] : writes)
            t << QStringLiteral("%1=%2").arg(object).arg(value, 0, 16);
        return t.join(QLatin1Char(' '));
    }
    void put_to_rest()
    {
        set_drive("rs232_kommando", 2);
        for (const QString& s : k_setpoints)
            set_drive(s, 0);
        idle(60);
    }
    // The windows a click opened, closed again.
    void close_opened(int tasks_before)
    {
        QStringList opened;
        for (int i = tasks_before; i < tasks.count(); ++i)
            opened << tasks.task(i)->task_name;
        for (const QString& t : opened) {
            tasks.close_task(t);
            run_until_closed(t);
        }
    }
    // The window closed and opened again, live: its state of before, for the next button
    // (nullptr when it does not close or open again).
    tUpdateForm* opened_again(tUpdateForm* w, const Window& window)
    {
        if (!close(w)) {
            ADD_FAILURE() << window.task.toStdString() << ": does not close";
            return nullptr;
        }
        put_to_rest();
        w = open(window);
        if (w)
            bring_to_life(w);
        return w;
    }
    // The buttons of the window a click can reach that are neither its way out nor its help.
    static QList<QAbstractButton*> clickable(QWidget* w)
    {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() && !b->objectName().isEmpty() && b != cancel_button(w) &&
                b->objectName() != QLatin1String("HelpBtn") && b->objectName() != QLatin1String("OKBtn") &&
                b->objectName() != QLatin1String("CancelBtn") && !b->isCheckable())
                out << b;
        return out;
    }

    emu::DriveMotion* motion = nullptr;
    emu::Homing* homing = nullptr;
};

}  // namespace tvx::test
