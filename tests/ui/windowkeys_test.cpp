// The keyboard and the places of the drive windows inside a main window with a menu bar and
// an MDI area, through real key events: the active window's &-letters win over other windows'
// buttons, the menu bar's letters open its menus over the window's buttons, Escape presses Cancel, the stored place of a window is
// taken only when it is usable, windows push their neighbours along when a language switch
// widens them, and a range message names the input by the caption of its row.
#include "core/glob.h"
#include "core/msgdlg.h"
#include "platform/widgets/qtmessageservice.h"
#include "support/testsupport.h"
#include "support/userinput.h"
#include "ui/inbox.h"
#include "ui/placeholderwindow.h"
#include "ui/rowcaption.h"
#include "ui/scrollnumber.h"
#include "ui/sprachserver.h"
#include "ui/tasklist.h"
#include "ui/updateform.h"
#include "ui/windowkeys.h"
#include "ui/windowplace.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace tvx::test {
namespace {

// A drive window with an input, OK and Cancel, counting its buttons' clicks.
class KeyForm : public tUpdateForm {
public:
    explicit KeyForm(const QString& name)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        caption = new QLabel(QStringLiteral("Caption"), this);
        edit = new QLineEdit(this);
        ok = new QPushButton(QStringLiteral("&OK"), this);
        cancel = new QPushButton(QStringLiteral("&Cancel"), this);
        layout->addWidget(caption);
        layout->addWidget(edit);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        connect(ok, &QPushButton::clicked, this, [this] { ++oks; });
        connect(cancel, &QPushButton::clicked, this, [this] { ++cancels; });
    }
    std::uint8_t ser_Update() override { return close_request ? 1 : 0; }
    void win_reset() override {}
    void set_strings() override
    {
        if (!long_caption.isEmpty())
            caption->setText(long_caption);
    }

    QLabel* caption;
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* cancel;
    QString long_caption;
    int oks = 0;
    int cancels = 0;
};

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texts.load_language(TSprachServer::lang_english);
        g.tasklist = &tasks;
        set_glob(&g);
        main.resize(1000, 700);
        options = main.menuBar()->addMenu(QStringLiteral("&Options"));
        options->addAction(QStringLiteral("&Language"));
        options->addAction(QStringLiteral("&Units"));
        area = new QMdiArea(&main);
        main.setCentralWidget(area);
        main.show();
        tasks.set_mdi_area(area);
        activate();
    }
    void TearDown() override
    {
        tasks.close_all_but_main();
        while (tasks.count() > 0)
            tasks.melden(tasks.task(0), false, QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tasks.set_mdi_area(nullptr);
        set_glob(nullptr);
    }
    void activate()
    {
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    QPointer<KeyForm> open(const QString& name)
    {
        auto* f = new KeyForm(name);
        EXPECT_TRUE(tasks.melden(f, true, name));
        return f;
    }
    static QMdiSubWindow* frame(QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); }
    void work_in(KeyForm* f)
    {
        area->setActiveSubWindow(frame(f));
        f->edit->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), f->edit);
    }

    ScriptedBoxes boxes;
    TSprachServer texts;  // the Cancel button is known by the language's word
    TGlob g;
    TTaskList tasks;
    QMainWindow main;
    QMenu* options = nullptr;
    QMdiArea* area = nullptr;
};

TEST_F(WindowKeysTest, LettersOfTheActiveWindowWinOverOtherWindowsButNotOverTheMenuBar)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    work_in(b);
    b->edit->setText(QStringLiteral("12"));
    // The menu bar's letter opens its menu; the window's "&OK" gives it up.
    QTest::keyClick(b->edit, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), options) << "the Options menu did not open";
    EXPECT_EQ(b->oks, 0);
    EXPECT_EQ(a->oks, 0);
    // It opens with its first item active, as the menu bar's own letters open it; the arrow
    // keys move in the menu, not in the window.
    EXPECT_EQ(options->activeAction(), options->actions().value(0));
    QTest::keyClick(options, Qt::Key_Down);
    EXPECT_EQ(options->activeAction(), options->actions().value(1));
    // Escape closes the menu and leaves the keys on the menu bar; a second gives them back.
    QTest::keyClick(options, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    activate();
    if (QApplication::focusWidget() == main.menuBar())
        QTest::keyClick(main.menuBar(), Qt::Key_Escape);
    EXPECT_EQ(b->edit->text(), "12") << "the letter reached the input as typing";
    EXPECT_EQ(QApplication::focusWidget(), b->edit);
    QTest::keyClick(b->edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(a->cancels, 0);
    // The other window, once the user works in it.
    work_in(a);
    QTest::keyClick(a->edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(a->cancels, 1);
    EXPECT_EQ(b->cancels, 1);
}

// The menu bar's letters are read as its captions are now (another language, another letter):
// the window's button keeps a letter the menu bar gave up, and gives up one it took.
TEST_F(WindowKeysTest, MenuBarLettersFollowItsCaptions)
{
    auto w = open("TWindow");
    work_in(w);
    struct Case {
        const char* menu;
        Qt::Key key;
        bool menu_opens;  // else the window's button takes it
    };
    const Case cases[] = {{"O&ptions", Qt::Key_O, false},
                          {"&Choix", Qt::Key_C, true},
                          {"&Choix", Qt::Key_O, false},
                          {"&Optionen", Qt::Key_O, true}};
    for (const Case& c : cases) {
        options->menuAction()->setText(QLatin1String(c.menu));
        const int oks = w->oks;
        const int cancels = w->cancels;
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget*>(&main), c.key, Qt::AltModifier);
        const bool opened = QApplication::activePopupWidget() == options;
        EXPECT_EQ(opened, c.menu_opens) << c.menu << " " << c.key;
        EXPECT_EQ(w->oks + w->cancels - oks - cancels, c.menu_opens ? 0 : 1) << c.menu << " " << c.key;
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        activate();
        if (w->cancels != cancels)
            return;  // the window's Cancel was pressed: nothing left to try
        work_in(w);
    }
}

TEST_F(WindowKeysTest, LettersReachTheActiveWindowAlsoWhenTheFocusRestsOutsideIt)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    area->setActiveSubWindow(frame(a));
    main.menuBar()->setFocus();
    QTest::keyClick(&main, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(a->cancels, 1);
    EXPECT_EQ(b->cancels, 0);
}

// A box that a window's button opened: once the user has answered it, the window's letters act
// at once, also when the button that asked is disabled meanwhile (a start button while its job
// runs).
TEST_F(WindowKeysTest, LettersActAgainRightAfterABoxTheWindowOpened)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    QtMessageService real_boxes;
    set_message_service(&real_boxes);
    QObject::connect(b->ok, &QPushButton::clicked, b, [&] {
        msg_dlg(QStringLiteral("Start?"), mt_confirmation, mb_yes | mb_no);
        b->ok->setEnabled(false);
    });
    // O is no letter of the menu bar here: the window's OK takes it.
    options->menuAction()->setText(QStringLiteral("O&ptions"));
    work_in(b);
    {
        ModalUser user({ModalUser::keys({Qt::Key_Return})});
        QTest::keyClick(b->edit, Qt::Key_O, Qt::AltModifier);
        EXPECT_EQ(user.texts(), QStringList{"Start?"});
    }
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : static_cast<QWidget*>(&main), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(a->cancels, 0);
    set_message_service(&boxes);
}

TEST_F(WindowKeysTest, EscapePressesTheActiveWindowsCancelAndClosesAStandIn)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    work_in(b);
    QTest::keyClick(b->edit, Qt::Key_Escape);
    EXPECT_EQ(b->cancels, 1);
    EXPECT_EQ(a->cancels, 0);

    open_placeholder_window(QStringLiteral("standin"), QStringLiteral("Stand-in"));
    tUpdateForm* standin = tasks.find(QStringLiteral("standin"));
    ASSERT_NE(standin, nullptr);
    area->setActiveSubWindow(frame(standin));
    standin->setFocus();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : standin, Qt::Key_Escape);
    EXPECT_TRUE(standin->close_request);
}

TEST_F(WindowKeysTest, CancelButtonFollowsTheLanguageAndLettersAreFoundOnce)
{
    KeyForm f(QStringLiteral("TForm"));
    EXPECT_EQ(letter_target(&f, QLatin1Char('O')), nullptr) << "not shown yet";
    f.show();
    EXPECT_EQ(cancel_button(&f), f.cancel);
    EXPECT_EQ(letter_target(&f, QLatin1Char('O')), f.ok);
    texts.load_language(TSprachServer::lang_german);
    EXPECT_EQ(cancel_button(&f), nullptr) << "\"Cancel\" is no German word";
    f.cancel->setText(QStringLiteral("&Abbrechen"));
    EXPECT_EQ(cancel_button(&f), f.cancel);
    texts.load_language(TSprachServer::lang_english);
    f.cancel->setText(QStringLiteral("&Cancel"));
    EXPECT_EQ(letter_target(&f, QLatin1Char('x')), nullptr);
    EXPECT_TRUE(duplicate_letters(&f).isEmpty());
    auto* open_button = new QPushButton(QStringLiteral("&Open"), &f);
    open_button->show();
    EXPECT_EQ(duplicate_letters(&f), QList<QChar>{QLatin1Char('o')});
    EXPECT_EQ(mnemonic_letter(QStringLiteral("Save && &Reset")), QLatin1Char('r'));
    EXPECT_TRUE(mnemonic_letter(QStringLiteral("A && B")).isNull());
}

TEST_F(WindowKeysTest, FirstInputTakesTheFocusUnlessTheUserWorksElsewhere)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    work_in(a);
    // B finished reading while the user types in A: A keeps the focus.
    focus_first_input(b, {b->edit});
    EXPECT_EQ(QApplication::focusWidget(), a->edit);
    area->setActiveSubWindow(frame(b));
    focus_first_input(b, {nullptr, b->edit});
    EXPECT_EQ(QApplication::focusWidget(), b->edit);
}

// A window with a group of options between two inputs, as the drive windows have them.
class OptionForm : public KeyForm {
public:
    explicit OptionForm(const QString& name) : KeyForm(name)
    {
        auto* box = new QGroupBox(QStringLiteral("Direction"), this);
        auto* rows = new QVBoxLayout(box);
        for (const char* text : {"left", "right", "both"}) {
            auto* b = new QRadioButton(QLatin1String(text), box);
            b->setObjectName(QLatin1String(text));
            rows->addWidget(b);
            options << b;
        }
        after = new QLineEdit(this);
        after->setObjectName(QStringLiteral("after"));
        auto* l = static_cast<QVBoxLayout*>(layout());
        l->insertWidget(2, box);
        l->insertWidget(3, after);
    }
    QList<QRadioButton*> options;
    QLineEdit* after;
};

// Tab into a group of options stops on its chosen option (from either side), never on the
// others, so that one Space changes nothing; the arrows move the choice.
TEST_F(WindowKeysTest, TabStopsOnTheChosenOptionOfAGroupAndArrowsMoveTheChoice)
{
    auto* f = new OptionForm(QStringLiteral("TOptions"));
    ASSERT_TRUE(tasks.melden(f, true, QStringLiteral("TOptions")));
    f->options[1]->setChecked(true);  // "right"
    area->setActiveSubWindow(frame(f));
    focus_first_input(f);
    ASSERT_EQ(QApplication::focusWidget(), f->edit);
    const auto tab = [](Qt::Key k = Qt::Key_Tab) { QTest::keyClick(QApplication::focusWidget(), k); };
    tab();
    EXPECT_EQ(QApplication::focusWidget(), f->options[1]);
    tab(Qt::Key_Space);
    EXPECT_TRUE(f->options[1]->isChecked()) << "Space on the chosen option keeps the choice";
    tab();
    EXPECT_EQ(QApplication::focusWidget(), f->after) << "the options not chosen are no stops";
    tab(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), f->options[1]) << "back into the group: on the chosen option too";
    tab(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), f->options[2]);
    EXPECT_TRUE(f->options[2]->isChecked()) << "the arrow moves the choice";
    tab(Qt::Key_Backtab);
    tab();
    EXPECT_EQ(QApplication::focusWidget(), f->options[2]) << "Tab follows the new choice";
    // A group with nothing chosen: Tab stops on its options.
    f->options[2]->setAutoExclusive(false);
    f->options[2]->setChecked(false);
    f->options[2]->setAutoExclusive(true);
    f->edit->setFocus();
    tab();
    EXPECT_EQ(QApplication::focusWidget(), f->options[0]);
}

// Escape presses what closes the window: its Cancel also where the caption says more, else
// the form's OK of a window without a Cancel.
TEST_F(WindowKeysTest, EscapeFindsTheFormsCancelOrItsOKAlone)
{
    KeyForm f(QStringLiteral("TForm"));
    f.show();
    f.cancel->setText(QStringLiteral("&Quit without changes"));
    EXPECT_EQ(cancel_button(&f), nullptr);
    f.cancel->setObjectName(QStringLiteral("CancelBtn"));
    EXPECT_EQ(cancel_button(&f), f.cancel);
    f.cancel->hide();
    EXPECT_EQ(cancel_button(&f), nullptr) << "an OK without the form's name";
    f.ok->setObjectName(QStringLiteral("OKBtn"));
    EXPECT_EQ(cancel_button(&f), f.ok);
}

// A window's frame hidden and shown again (it grows to its contents after its first read)
// keeps the focus where it was, not on the input after it.
TEST_F(WindowKeysTest, FocusStaysWhenTheFrameIsHiddenAndShownAgain)
{
    auto* f = new OptionForm(QStringLiteral("TOptions"));
    ASSERT_TRUE(tasks.melden(f, true, QStringLiteral("TOptions")));
    area->setActiveSubWindow(frame(f));
    focus_first_input(f);
    ASSERT_EQ(QApplication::focusWidget(), f->edit);
    frame(f)->hide();
    frame(f)->resize(frame(f)->size() + QSize(20, 20));
    frame(f)->show();
    EXPECT_EQ(QApplication::focusWidget(), f->edit);
    EXPECT_EQ(area->activeSubWindow(), frame(f));
}

// A window closed: the one the user worked in before is active again, not a minimised one
// that lies on top.
TEST_F(WindowKeysTest, ClosingAWindowGoesBackToTheOneWorkedInBefore)
{
    auto a = open("TWindowA");
    auto errors = open("TErrors");
    auto b = open("TWindowB");
    frame(errors)->showMinimized();
    work_in(a);
    work_in(b);
    frame(errors)->raise();
    tasks.close_task(QStringLiteral("TWindowB"));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), frame(a));
    EXPECT_EQ(QApplication::focusWidget(), a->edit);
}

// The focused control disabled or hidden (a window locks controls while the drive works): the
// focus goes on to the next control in reading order inside the window, round to the first,
// never rests on the frame, and Tab goes on from there.
struct LossCase {
    const char* name;
    std::function<QWidget*(OptionForm&)> focus;  // where the user is
    std::function<void(OptionForm&)> lose;       // what the window does meanwhile
    std::function<QWidget*(OptionForm&)> then;   // where the focus is after it
    std::function<QWidget*(OptionForm&)> tab;    // and after one Tab
};

class FocusLoss : public WindowKeysTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(FocusLoss, FocusGoesOnToTheNextControlInReadingOrder)
{
    const LossCase& c = GetParam();
    auto* f = new OptionForm(QStringLiteral("TOptions"));
    ASSERT_TRUE(tasks.melden(f, true, QStringLiteral("TOptions")));
    f->options[1]->setChecked(true);
    area->setActiveSubWindow(frame(f));
    focus_first_input(f);
    // The user tabs to the control.
    QWidget* at = c.focus(*f);
    for (int i = 0; i < 10 && QApplication::focusWidget() != at; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), at);
    c.lose(*f);
    QCoreApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), frame(f));
    EXPECT_EQ(QApplication::focusWidget(), c.then(*f)) << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(f), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c.tab(*f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusLoss,
    ::testing::Values(
        LossCase{"InputDisabled", [](OptionForm& f) { return f.edit; }, [](OptionForm& f) { f.edit->setEnabled(false); },
                 [](OptionForm& f) { return f.options[1]; }, [](OptionForm& f) { return f.after; }},
        // Everything after it locked at once: round to the first control.
        LossCase{"RestLockedOneByOne", [](OptionForm& f) { return f.after; },
                 [](OptionForm& f) {
                     for (QWidget* w : std::initializer_list<QWidget*>{f.after, f.ok, f.cancel})
                         w->setEnabled(false);
                 },
                 [](OptionForm& f) { return f.edit; }, [](OptionForm& f) { return f.options[1]; }},
        LossCase{"InputHidden", [](OptionForm& f) { return f.after; }, [](OptionForm& f) { f.after->hide(); },
                 [](OptionForm& f) { return f.ok; }, [](OptionForm& f) { return f.cancel; }},
        // The group around the focused option disabled: Qt drops the focus altogether.
        LossCase{"GroupDisabled", [](OptionForm& f) { return f.options[1]; },
                 [](OptionForm& f) { f.options[1]->parentWidget()->setEnabled(false); },
                 [](OptionForm& f) { return f.after; }, [](OptionForm& f) { return f.ok; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A window opened right after another one closed (before the program came back to its event
// loop) is the one the user works in: the window worked in before does not take it back.
TEST_F(WindowKeysTest, AWindowOpenedRightAfterAnotherClosedStaysActive)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    work_in(a);
    work_in(b);
    tasks.close_task(QStringLiteral("TWindowB"));
    auto c = open("TWindowC");
    area->setActiveSubWindow(frame(c));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), frame(c));
}

TEST(WindowKeys, LettersMadeUniqueKeepTheFirstAndMoveTheRepeats)
{
    QWidget w;
    const auto button = [&](const char* text) { return new QPushButton(QString::fromUtf8(text), &w); };
    QPushButton* print = button("&Drucken");
    QPushButton* cancel = button("&Abbrechen");
    QPushButton* info = button("Zusätzliche &Informationen");
    QPushButton* file = button("In &Datei drucken");
    QPushButton* same = button("&DDD");
    QPushButton* none = button("Ohne");
    make_letters_unique({print, cancel, info, file, same, none});
    EXPECT_EQ(print->text(), QStringLiteral("&Drucken"));
    EXPECT_EQ(cancel->text(), QStringLiteral("&Abbrechen"));
    EXPECT_EQ(info->text(), QStringLiteral("Zusätzliche &Informationen"));
    EXPECT_EQ(file->text(), QStringLiteral("I&n Datei drucken")) << "a word's first letters are taken, then the others";
    EXPECT_EQ(same->text(), QStringLiteral("&DDD")) << "no free letter: left as it is";
    EXPECT_EQ(none->text(), QStringLiteral("Ohne"));
    QPushButton* apercu = button("&Aperçu avant impression");
    make_letters_unique({cancel, apercu});
    EXPECT_EQ(apercu->text(), QStringLiteral("Aperçu avant &impression"));
}

TEST(WindowPlace, StoredPlaceIsTakenOnlyWhenItShowsTheWindowUsably)
{
    const QRect area(0, 0, 1000, 700);
    const QSize minimum(360, 240);
    const struct {
        QRect stored;
        bool usable;
    } cases[] = {
        {{100, 100, 520, 360}, true},
        {{1, 1, 1, 1}, false},           // the shipped settings
        {{100, 100, 200, 360}, false},   // too narrow to read
        {{900, 100, 520, 360}, false},   // off the area's right edge
        {{-40, 100, 520, 360}, false},   // off its left edge
        {{100, 2000, 520, 360}, false},  // below it (a larger screen once)
        {{0, 0, 1000, 700}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y() << " " << c.stored.width() << "x"
                                        << c.stored.height());
        EXPECT_EQ(place_usable(c.stored, area, minimum), c.usable);
        const QRect place = usable_place(c.stored, area, minimum, QSize(520, 360));
        if (c.usable) {
            EXPECT_EQ(place, c.stored);
        } else {
            EXPECT_EQ(place, QRect(240, 170, 520, 360));
            EXPECT_TRUE(area.contains(place));
        }
    }
    // A default larger than the area is cut to it.
    EXPECT_EQ(default_place(QSize(2000, 300), area), QRect(0, 200, 1000, 300));
}

// A settings window beside the window it sets: clear of it where the area has room, else
// covering as little of it as the area allows, always inside the area.
TEST(WindowPlace, SettingsWindowKeepsClearOfItsWindow)
{
    const QRect scope(10, 250, 660, 370);
    const QSize settings(400, 330);
    const QRect wide(0, 0, 1300, 800);
    const QRect beside = place_beside(settings, scope, wide);
    EXPECT_FALSE(beside.intersects(scope));
    EXPECT_TRUE(wide.contains(beside));
    EXPECT_EQ(beside.topLeft(), QPoint(scope.right() + 1, scope.top()));
    const QRect narrow(0, 0, 890, 640);
    const QRect squeezed = place_beside(settings, scope, narrow);
    EXPECT_TRUE(narrow.contains(squeezed));
    const QRect covered = squeezed.intersected(scope);
    // Less than the plain right-hand place would cover, and none of the scope's bottom row.
    EXPECT_LT(qint64(covered.width()) * covered.height(), qint64(settings.width()) * settings.height() / 2);
    EXPECT_LT(covered.bottom(), scope.bottom() - 40);
}

TEST_F(WindowKeysTest, StoredPlaceOfADriveWindowOutsideTheAreaGivesWayToTheDefault)
{
    QTemporaryDir dir;
    g.ini_name = dir.filePath(QStringLiteral("kxe.ini"));
    g.save_window_pos(QStringLiteral("TFar"), 5000, 4000);
    g.save_window_pos(QStringLiteral("TNear"), 40, 30);
    auto far = open("TFar");
    auto near = open("TNear");
    const QRect view(QPoint(0, 0), area->viewport()->size());
    EXPECT_TRUE(view.contains(frame(far)->geometry())) << frame(far)->x() << "," << frame(far)->y();
    EXPECT_EQ(frame(near)->pos(), QPoint(30, 40));
    g.ini_name.clear();
}

TEST_F(WindowKeysTest, WindowsWidenedByALanguageSwitchPushTheirNeighboursAlong)
{
    auto a = open("TWindowA");
    auto b = open("TWindowB");
    auto c = open("TWindowC");
    frame(a)->move(0, 0);
    frame(b)->move(frame(a)->geometry().right() + 5, 0);
    frame(c)->move(0, frame(a)->geometry().bottom() + 5);
    a->long_caption = QStringLiteral("Une légende bien plus longue que la précédente, en français");
    tasks.set_strings_all();
    EXPECT_GE(frame(a)->width(), frame(a)->sizeHint().width());
    EXPECT_FALSE(frame(a)->geometry().intersects(frame(b)->geometry()));
    EXPECT_EQ(frame(b)->x(), frame(a)->geometry().right() + 5) << "the gap stays";
    EXPECT_EQ(frame(c)->pos(), QPoint(0, frame(a)->geometry().bottom() + 5));
}

TEST(RowCaption, ASuffixBesideTheInputIsNoCaptionAndATitlesNumberKeepsNoColon)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A group whose row holds only a range suffix in front of the input: the group names it.
    auto* delay_box = new QGroupBox(QStringLiteral("Start delay (0..15)"));
    auto* row = new QHBoxLayout(delay_box);
    auto* delay = new Tscrollnumber;
    row->addWidget(new QLabel(QStringLiteral(" (0..15)")));
    row->addWidget(delay);
    layout->addWidget(delay_box);
    // A title that ends in the number of what it shows.
    auto* target_box = new QGroupBox(QStringLiteral("Destination: 0  "));
    auto* target = new TInbox(target_box);
    (new QVBoxLayout(target_box))->addWidget(target);
    layout->addWidget(target_box);
    window.show();
    EXPECT_EQ(row_caption(delay), "Start delay (0..15)");
    EXPECT_EQ(row_caption(target), "Destination 0");
}

TEST(RowCaption, RangeMessagesNameTheInputByItsRowsCaption)
{
    ScriptedBoxes boxes;
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* current = new Tscrollnumber;
    current->setObjectName(QStringLiteral("in_i_max"));
    form->addRow(QStringLiteral("&Maximum current:"), current);
    auto* grid_box = new QWidget;
    auto* grid = new QGridLayout(grid_box);
    auto* gain = new TInbox;
    gain->setObjectName(QStringLiteral("in_gain"));
    grid->addWidget(new QLabel(QStringLiteral("Gain:")), 0, 0);
    grid->addWidget(gain, 0, 1);
    // One input for two rows: both lines name it.
    auto* torque = new Tscrollnumber;
    grid->addWidget(new QLabel(QStringLiteral("Torque setpoint /")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Torque limitation:")), 2, 0);
    grid->addWidget(torque, 1, 1, 2, 1);
    form->addRow(grid_box);
    auto* unnamed = new Tscrollnumber;
    unnamed->setObjectName(QStringLiteral("in_free"));
    form->addRow(unnamed);
    window.show();
    EXPECT_EQ(row_caption(current), "Maximum current");
    EXPECT_EQ(row_caption(gain), "Gain");
    EXPECT_EQ(row_caption(torque), "Torque setpoint / Torque limitation");
    EXPECT_EQ(row_caption(unnamed), "");

    current->set_MinValue(0);
    current->set_MaxValue(100);
    current->set_Value(10);
    boxes.expect(QStringLiteral("Maximum current: 999.00 is not in range"));
    current->setFocus();
    current->selectAll();
    QTest::keyClicks(current, QStringLiteral("999"));
    QTest::keyClick(current, Qt::Key_Return);
    EXPECT_TRUE(boxes.all_consumed());
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_TRUE(boxes.shown().back().text.startsWith(QStringLiteral("Maximum current: 999.00"))) << boxes.shown().back().text.toStdString();
    // An input without a caption keeps its name.
    unnamed->set_MinValue(0);
    unnamed->set_MaxValue(5);
    boxes.expect(QStringLiteral("in_free: 9.00 is not in range"));
    unnamed->setFocus();
    unnamed->selectAll();
    QTest::keyClicks(unnamed, QStringLiteral("9"));
    QTest::keyClick(unnamed, Qt::Key_Return);
    EXPECT_TRUE(boxes.all_consumed());
}

}  // namespace
}  // namespace tvx::test
