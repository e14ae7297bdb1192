#include "support/userinput.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace tvx::test {

RealBoxes::RealBoxes() : m_previous(&message_service()) { set_message_service(&m_service); }

RealBoxes::~RealBoxes() { set_message_service(m_previous); }

ModalUser::ModalUser(QList<Answer> answers, int give_up_ms, bool press_return)
    : m_answers(std::move(answers)), m_give_up_ms(give_up_ms), m_press_return(press_return)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(20);
}

ModalUser::Answer ModalUser::keys(QList<int> keys)
{
    return [keys](QDialog& d) {
        QPointer<QDialog> alive(&d);
        for (int key : keys)
            if (alive)
                QTest::keyClick(d.windowHandle(), static_cast<Qt::Key>(key));
    };
}

void ModalUser::look()
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible())
        return;
    if (dlg != m_current) {
        // Seen for the first time: answered on the next look, once it is laid out and drawn
        // as the user would see it before acting.
        m_current = dlg;
        m_waited_ms = 0;
        m_answered = false;
        // A dialog the program keeps and shows again is a new question the next time.
        QObject::connect(dlg, &QDialog::finished, this, [this, dlg] {
            if (m_current == dlg)
                m_current = nullptr;
        });
        return;
    }
    if (!m_answered && dlg->windowHandle() && dlg->windowHandle()->isExposed()) {
        m_answered = true;
        const QLabel* message = dlg->findChild<QLabel*>(QStringLiteral("message"));
        m_texts << (message ? message->text() : dlg->windowTitle());
        Answer answer;
        if (!m_answers.isEmpty())
            answer = m_answers.takeFirst();
        else if (m_press_return)
            answer = keys({Qt::Key_Return});
        // Given from an event of its own: the keys may make the program open the next box
        // before they return, and a timer is not fired again while its own handler runs, so
        // answering from here would leave that box unanswered.
        if (answer)
            QTimer::singleShot(0, dlg, [answer, target = QPointer<QDialog>(dlg)] {
                if (target)
                    answer(*target);
            });
        return;
    }
    m_waited_ms += m_timer.interval();
    if (m_waited_ms > m_give_up_ms) {
        ++m_forced;
        dlg->done(mr_cancel);
    }
}

}  // namespace tvx::test
