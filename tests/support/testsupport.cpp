#include "support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace tvx::test {

ScriptedBoxes::ScriptedBoxes()
    : ScriptedMessageService([](const QString& what) { ADD_FAILURE() << what.toStdString(); }),
      m_previous(&message_service())
{
    set_message_service(this);
}

ScriptedBoxes::~ScriptedBoxes() { set_message_service(m_previous); }

RealBoxes::RealBoxes() : m_previous(&message_service()) { set_message_service(&m_service); }

RealBoxes::~RealBoxes() { set_message_service(m_previous); }

ModalKeyboard::ModalKeyboard(QList<QList<int>> answers, int give_up_ms)
    : m_answers(std::move(answers)), m_give_up_ms(give_up_ms)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(20);
}

void ModalKeyboard::look()
{
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Only the program's message boxes (their text is the label "message").
    const QLabel* message = box ? box->findChild<QLabel*>(QStringLiteral("message")) : nullptr;
    if (!box || !message || !box->isVisible())
        return;
    if (box != m_current) {
        m_current = box;
        m_waited_ms = 0;
        m_texts << message->text();
        const QList<int> keys = m_answers.isEmpty() ? QList<int>{} : m_answers.takeFirst();
        QPointer<QDialog> alive(box);
        for (int key : keys)
            if (alive)
                QTest::keyClick(box->windowHandle(), static_cast<Qt::Key>(key));
        return;
    }
    m_waited_ms += m_timer.interval();
    if (m_waited_ms > m_give_up_ms) {
        ++m_forced;
        box->done(mr_cancel);
    }
}

ManualClock::ManualClock() : ManualTickSource(1000), m_scope(this) {}

ManualClock::~ManualClock() = default;

QString source_data_dir() { return QStringLiteral(TVX_SOURCE_DATA_DIR); }

QString fixtures_dir() { return QStringLiteral(TVX_FIXTURES_DIR); }

bool copy_data_files(const QString& target)
{
    QDir().mkpath(target);
    const QDir src(source_data_dir());
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files)) {
        if (fi.fileName() == QLatin1String("CMakeLists.txt") || fi.suffix() == QLatin1String("md"))
            continue;
        const QString to = target + QLatin1Char('/') + fi.fileName();
        QFile::remove(to);
        if (!QFile::copy(fi.absoluteFilePath(), to))
            return false;
        QFile::setPermissions(to, QFile::permissions(to) | QFile::WriteOwner);
    }
    return true;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

}  // namespace tvx::test
