// The one QApplication of the window tests, made before the first test runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "shell/guarded_application.h"

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        // Settings written by a test go to a test location, never to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        static int argc = 1;
        static char name[] = "tests_shell";
        static char* argv[] = {name, nullptr};
        // The program's own, so that the tests see what its events do when memory runs out.
        application_ = new GuardedApplication(argc, argv);
        QApplication::setOrganizationName(QStringLiteral("Korvane"));
        QApplication::setApplicationName(QStringLiteral("VELMOR"));
    }
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }

private:
    QApplication* application_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
