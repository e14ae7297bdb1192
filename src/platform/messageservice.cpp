/*
 * Routes message boxes to one replaceable service and decides whether a box is shown now, kept for
 * later or dropped. show_message is the entry point: inside a WindowClosing scope it queues the
 * request and answers at once, a box whose twin is already open is refused, and the rest go to the
 * service that message_service picks. Kept boxes come out through show_kept_boxes once no scope
 * and no hold remains. The scripted service at the end answers from queued expectations and
 * reports boxes nobody announced.
 */
#include "platform/messageservice.h"

#include "platform/boxcount.h"

#include "platform/programtitle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

namespace tvx {

namespace {

// Without an installed service (a tool without a window, a test that forgot to script its
// boxes) a box is written to standard error and answered with its default button, so that
// nothing waits for an answer nobody can give.
class UnattendedMessageService : public MessageService {
public:
    int show(const MessageRequest& request) override
    {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
        // The first default button that has a result wins, then the first button with a result at
        // all; a request without either gets mr_cancel.
        for (const MessageButton& b : request.buttons)
            if (b.is_default && b.result != mr_none)
                return b.result;
        for (const MessageButton& b : request.buttons)
            if (b.result != mr_none)
                return b.result;
        return mr_cancel;
    }
    QString open_file_name(const FileDialogRequest&) override { return {}; }
    QString save_file_name(const FileDialogRequest&) override { return {}; }
    QString existing_folder(const FileDialogRequest&) override { return {}; }
};

UnattendedMessageService g_unattended;

// What Esc gives a box: never a choice that starts something.
int escape_answer(const MessageRequest& request)
{
    // A button marked as cancel comes first, then one whose result is No or Cancel. A box with Yes
    // and No and no cancel mark therefore gives mr_no.
    for (const MessageButton& b : request.buttons)
        if (b.is_cancel && b.result != mr_none)
            return b.result;
    for (const MessageButton& b : request.buttons)
        if (b.result == mr_no || b.result == mr_cancel)
            return b.result;
    // A lone button is the only way out of its box, so a plain OK box gives mr_ok; several buttons
    // without a refusing one give mr_cancel, though none of them carries it.
    return request.buttons.size() == 1 && request.buttons.front().result != mr_none ? request.buttons.front().result
                                                                                  : mr_cancel;
}

// What a box gets when nobody can answer it: what Esc gives.
class NobodyAnswers : public UnattendedMessageService {
public:
    int show(const MessageRequest& request) override
    {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
        return escape_answer(request);
    }
};

NobodyAnswers g_nobody;
bool g_nobody_answers = false;

}  // namespace

// A service that does not override this gives an invalid QColor, which callers can tell from a
// chosen one with isValid().
QColor MessageService::choose_color(const QColor&, const QString&) { return {}; }

namespace {
// Never null, because message_service dereferences it unchecked; set_message_service maps nullptr
// back to the unattended service. The pointer is not owned, so an installed service must outlive
// its use here.
MessageService* g_service = &g_unattended;

struct OpenBox {
    QString text;
    QString caption;
};
// Works as a stack: a box raised while another is open sits above it and leaves first.
std::vector<OpenBox> g_open_boxes;
std::uint64_t g_boxes_shown = 0;

std::function<void(std::uint32_t)> g_help_handler;

}  // namespace

// The nobody-answers switch overrides the installed service without removing it, so switching it
// off brings that service back.
MessageService& message_service() { return g_nobody_answers ? g_nobody : *g_service; }

void set_nobody_answers(bool on) { g_nobody_answers = on; }
bool nobody_answers() { return g_nobody_answers; }

void set_message_service(MessageService* service) { g_service = service ? service : &g_unattended; }

namespace {

// Counts rather than flags, since closing scopes and holds can nest; kept boxes wait until both
// are zero.
int g_closing = 0;
int g_holds = 0;
std::vector<MessageRequest> g_kept;
bool g_flush_posted = false;

// The kept boxes come on the event loop's next turn, when whatever was torn down has gone.
void post_flush()
{
    // One queued call empties the whole list, so a second is not posted while one is pending.
    if (g_flush_posted || g_kept.empty() || g_closing > 0 || g_holds > 0)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue the call on, so the boxes are
    // shown directly.
    if (!app) {
        show_kept_boxes();
        return;
    }
    g_flush_posted = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            // Cleared before the boxes are shown, so that boxes kept while one of them is open can
            // post a new call.
            g_flush_posted = false;
            show_kept_boxes();
        },
        Qt::QueuedConnection);
}

}  // namespace

WindowClosing::WindowClosing() { ++g_closing; }

WindowClosing::~WindowClosing()
{
    // Only the outermost scope posts: with two nested scopes the inner end takes the count from 2
    // to 1 and nothing happens yet.
    if (--g_closing == 0)
        post_flush();
}

bool window_closing() { return g_closing > 0; }

void hold_kept_boxes() { ++g_holds; }

void release_kept_boxes()
{
    // A release without a matching hold is ignored, so the count cannot go below zero.
    if (g_holds > 0 && --g_holds == 0)
        post_flush();
}

std::size_t kept_boxes() { return g_kept.size(); }

void show_kept_boxes()
{
    if (g_closing > 0 || g_holds > 0)
        return;  // the scope's end or the last release posts them again
    while (!g_kept.empty()) {
        // Copied and taken off the list before it is shown: showing can lead back into this
        // function or add to the list, which would repeat the box or invalidate a reference.
        const MessageRequest r = g_kept.front();
        g_kept.erase(g_kept.begin());
        show_message(r);
    }
}

int show_message(const MessageRequest& request)
{
    if (g_closing > 0) {
        // The same box raised again meanwhile is kept once.
        const bool twin = std::any_of(g_kept.begin(), g_kept.end(), [&](const MessageRequest& k) {
            return k.text == request.text && k.caption == request.caption;
        });
        if (!twin)
            g_kept.push_back(request);
        // The caller goes on with the Esc answer now; whatever the user picks when the kept box
        // finally appears is discarded.
        return escape_answer(request);
    }
    // Text and caption alone make a twin; different buttons or another icon do not. The second
    // request is neither shown nor counted.
    for (const OpenBox& b : g_open_boxes)
        if (b.text == request.text && b.caption == request.caption)
            return mr_cancel;
    g_open_boxes.push_back({request.text, request.caption});
    ++g_boxes_shown;
    // The destructor removes the entry after show has returned or thrown. Nested calls end in
    // reverse order, so the last entry is this call's own.
    struct Pop {
        ~Pop() { g_open_boxes.pop_back(); }
    } pop;
    return message_service().show(request);
}

std::uint64_t boxes_shown() { return g_boxes_shown; }

void set_help_handler(std::function<void(std::uint32_t)> handler) { g_help_handler = std::move(handler); }

void show_help_context(std::uint32_t help_context)
{
    if (g_help_handler)
        g_help_handler(help_context);
}

void ShowMessage(const QString& text)
{
    MessageRequest r;
    r.text = text;
    r.caption = program_title();
    r.icon = MessageIcon::none;
    r.plain = true;
    MessageButton ok;
    ok.kind = 2;
    ok.caption = QStringLiteral("OK");
    ok.result = mr_ok;
    ok.is_default = true;
    r.buttons.push_back(ok);
    show_message(r);
}


ScriptedMessageService::ScriptedMessageService(FailureHandler on_unexpected) : m_fail(std::move(on_unexpected)) {}

void ScriptedMessageService::expect(const QString& text_part, int result) { m_expected.push_back({text_part, result}); }

void ScriptedMessageService::expect_file(const QString& path) { m_expected_files.push_back(path); }

void ScriptedMessageService::expect_color(const QColor& colour) { m_expected_colors.push_back(colour); }

QColor ScriptedMessageService::choose_color(const QColor&, const QString& title)
{
    if (m_expected_colors.empty()) {
        if (m_fail)
            m_fail(QStringLiteral("unexpected colour dialog \"%1\"").arg(title));
        return {};
    }
    const QColor c = m_expected_colors.front();
    m_expected_colors.erase(m_expected_colors.begin());
    return c;
}

void ScriptedMessageService::allow(const QString& text_part, int result) { m_allowed.push_back({text_part, result}); }

int ScriptedMessageService::show(const MessageRequest& request)
{
    // Only a path around show_message gets here while a window closes.
    if (window_closing() && m_fail)
        m_fail(QStringLiteral("message box while a window closes or is destroyed: \"%1\"").arg(request.text));
    // Runs before the expectations are read, so one added by the hook still applies to this box.
    if (on_show)
        on_show(request);
    m_shown.push_back(request);
    if (!m_expected.empty()) {
        // Only the front expectation is compared, which enforces the order. With "save" then
        // "delete" queued, a box about "delete" matches nothing here and "save" stays in front. An
        // empty text part matches any box.
        const Expectation e = m_expected.front();
        if (e.text_part.isEmpty() || request.text.contains(e.text_part)) {
            m_expected.erase(m_expected.begin());
            return e.result;
        }
    }
    // Allowed answers are not used up: one entry can answer any number of boxes, in whatever order
    // they come.
    for (const Expectation& a : m_allowed)
        if (request.text.contains(a.text_part))
            return a.result;
    if (m_fail)
        m_fail(QStringLiteral("unexpected message box: \"%1\"%2")
                   .arg(request.text,
                        m_expected.empty() ? QString()
                                           : QStringLiteral(" (expected one containing \"%1\")").arg(m_expected.front().text_part)));
    return mr_cancel;
}

QString ScriptedMessageService::next_file(const FileDialogRequest& request, const char* kind)
{
    // Recorded before any check, so unexpected dialogs are listed too. Open, save and folder
    // dialogs draw on one queue of paths; the kind only words the failure text.
    m_files.push_back(request);
    if (window_closing() && m_fail)
        m_fail(QStringLiteral("%1 dialog while a window closes or is destroyed").arg(QLatin1String(kind)));
    if (m_expected_files.empty()) {
        if (m_fail)
            m_fail(QStringLiteral("unexpected %1 dialog \"%2\"").arg(QLatin1String(kind), request.title));
        return {};
    }
    QString p = m_expected_files.front();
    m_expected_files.erase(m_expected_files.begin());
    return p;
}

QString ScriptedMessageService::open_file_name(const FileDialogRequest& r) { return next_file(r, "open-file"); }
QString ScriptedMessageService::save_file_name(const FileDialogRequest& r) { return next_file(r, "save-file"); }
QString ScriptedMessageService::existing_folder(const FileDialogRequest& r) { return next_file(r, "folder"); }

QStringList ScriptedMessageService::shown_texts() const
{
    QStringList out;
    for (const MessageRequest& r : m_shown)
        out << r.text;
    return out;
}

void ScriptedMessageService::clear()
{
    // Drops the script and the records; the failure handler and the on_show hook stay in place.
    m_expected.clear();
    m_allowed.clear();
    m_expected_files.clear();
    m_expected_colors.clear();
    m_shown.clear();
    m_files.clear();
}

}  // namespace tvx
