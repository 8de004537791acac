#pragma once

#include "vyn/runtime/Registry.h"
// The widget headers (through the window) before Qt's: a member of theirs is named like a Qt macro.
#include "vyn/studio/StudioWindow.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vyn::studio::test {

// A studio window on an SQLite file of the test's (file()), its messages kept in `messages`.
class StudioOnAFile : public ::testing::Test {
protected:
    virtual QString file() = 0;

    void SetUp() override
    {
        Registry registry(Registry::default_file());
        if (!registry.find_progid(StudioWindow::kControlProgId) || !registry.find_progid(StudioWindow::kServerProgId))
            GTEST_SKIP() << "the control or the server is not registered";
        auto opened = file();
        window = std::make_unique<StudioWindow>();
        window->set_message_sink([this](const QString& text) { messages << text; });
        window->set_data_folder(data.path());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(window->open_database_file(opened)) << window->status().toStdString();
    }

    QTemporaryDir data;
    std::unique_ptr<StudioWindow> window;
    QStringList messages;
};

}
