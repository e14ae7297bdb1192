// Test programs share this main: a QApplication on the offscreen platform, and a message
// service that fails the test on any box the test did not script. CTest runs each program as
// one entry, so a test that crashes or hangs names itself here before the program ends.
// Programs above the platform layer also make password digests at the lowest cost.
#include "support/testsupport.h"

#if TVX_TEST_WITH_CORE
#include "core/user_level.h"
#endif

#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// Longer than any one test takes on a loaded machine (a walk over every start control takes
// minutes beside a build), shorter than CTest's limit of 600 s for the program, which would
// kill it without a word.
constexpr unsigned k_test_seconds = 540;

char g_current[512] = {};

void say(const char* text)
{
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

extern "C" void on_fatal_signal(int sig)
{
    say(sig == SIGALRM ? "\n[ TIMEOUT  ] " : "\n[ CRASHED  ] ");
    say(g_current[0] ? g_current : "(between tests)");
    say("\n");
    std::signal(sig == SIGALRM ? SIGABRT : sig, SIG_DFL);
    std::raise(sig == SIGALRM ? SIGABRT : sig);
}

class CurrentTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::snprintf(g_current, sizeof g_current, "%s.%s", info.test_suite_name(), info.name());
        ::alarm(k_test_seconds);
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        ::alarm(0);
        if (info.result()->Failed())
            m_failed.push_back(g_current);
        g_current[0] = '\0';
    }
    // The brief output has no list at the end; the names of the failed tests close it.
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        for (const std::string& name : m_failed)
            std::fprintf(stderr, "[  FAILED  ] %s\n", name.c_str());
    }

    std::vector<std::string> m_failed;
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("torvanex-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CurrentTest);
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGALRM})
        std::signal(sig, on_fatal_signal);
#if TVX_TEST_WITH_CORE
    tvx::TUser_level::set_digest_cost(tvx::TUser_level::DigestCost::minimum);
#endif
    tvx::test::ScriptedBoxes default_boxes;
    return RUN_ALL_TESTS();
}
