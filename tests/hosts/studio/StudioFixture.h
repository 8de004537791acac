#pragma once

#include "vyn/runtime/Registry.h"
// The widget headers (through the window) before Qt's: a member of theirs is named like a Qt macro.
#include "vyn/studio/StudioWindow.h"

#include "vyn/studio/PrivateDatabase.h"
#include "vyn/studio/QueryRunner.h"

#include "vyn/widgets/Nodes.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

// The studio's window under test: on no database, on an SQLite file of the test's, on the sample.
namespace vyn::studio::test {

inline bool registered(std::string_view progid)
{
    return Registry(Registry::default_file()).find_progid(progid).has_value();
}

// The sample database tvxd, when the build tree has its alias and the server is registered.
inline bool sample_database_ready()
{
    const char* aliases = std::getenv("TVX_ALIASES");
    if (!aliases || !registered(StudioWindow::kServerProgId))
        return false;
    std::ifstream file(aliases);
    if (!std::filesystem::exists(std::filesystem::path(aliases).parent_path() / "tvxd"))
        return false;
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("tvxd", 0) == 0)
            return true;
    return false;
}

// An SQLite file of the user's, made with SQLite itself; `sql` runs in it.
inline void make_sqlite_file(const std::filesystem::path& file, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class StudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!registered(StudioWindow::kControlProgId))
            GTEST_SKIP() << "VynTreeView is not registered";
        window = std::make_unique<StudioWindow>();
        window->set_message_sink([this](const QString& text) { messages << text; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    widgets::qt::TreeViewWidget& view() const { return window->tree_view(); }
    Ref<widgets::Node> node(std::u16string_view path_text) const
    {
        auto& nodes = view().tree().nodes();
        for (std::int16_t i = 1; i <= nodes.count(); ++i) {
            auto found = nodes.item(i);
            if (found->text() == path_text)
                return found;
        }
        return {};
    }
    void click(std::u16string_view text) const
    {
        auto found = node(text);
        ASSERT_TRUE(found) << to_utf8(text);
        auto index = view().tree_model().index_of(*found);
        view().scrollTo(index);
        // scrollTo waits for the view's delayed layout: let it run before measuring the row.
        QCoreApplication::processEvents();
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().visualRect(index).center());
    }
    void open(std::u16string_view text) const
    {
        auto found = node(text);
        ASSERT_TRUE(found) << to_utf8(text);
        view().setCurrentIndex(view().tree_model().index_of(*found));
        QTest::keyClick(&view(), Qt::Key_Right);
    }
    // Runs the query pane's text and waits until its first batch of rows has come.
    void run_query() const
    {
        window->run_statement();
        wait_for_query();
    }
    void wait_for_query() const
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->query_runner().running(); }, 30000))
            << window->status().toStdString();
    }
    // Triggers an action of a node's context menu.
    void run_action(std::u16string_view text, const char* action) const
    {
        auto found = node(text);
        ASSERT_TRUE(found) << to_utf8(text);
        auto menu = window->node_menu(view().tree_model().index_of(*found));
        ASSERT_TRUE(menu);
        for (auto* item : menu->actions())
            if (item->text() == action)
                return item->trigger();
        FAIL() << "no action " << action;
    }

    std::unique_ptr<StudioWindow> window;
    QStringList messages;
};

class StudioFileTest : public StudioTest {
protected:
    void SetUp() override
    {
        if (!registered(StudioWindow::kServerProgId))
            GTEST_SKIP() << "the Tarvex server is not registered";
        StudioTest::SetUp();
        window->set_data_folder(data.path());
    }
    // Opens a file made by `sql` as the studio's own and opens its user's node.
    void open_file(const char* sql)
    {
        auto file = std::filesystem::path(files.filePath("shop.db").toStdString());
        make_sqlite_file(file, sql);
        ASSERT_TRUE(window->open_database_file(QString::fromStdString(file.string())))
            << window->status().toStdString() << messages.join('\n').toStdString();
        open(u"Tarvex DB");
        open(u"FILE");
    }
    QTemporaryDir data;
    QTemporaryDir files;
};

class StudioDatabaseTest : public StudioTest {
protected:
    void SetUp() override
    {
        if (!sample_database_ready())
            GTEST_SKIP() << "the sample database tvxd is not in the build tree";
        StudioTest::SetUp();
        window->set_connection("tvxd", "HALVO", "halvo");
    }
};

// Points TVX_ALIASES at a file while it lives, and puts back what was there before.
class AliasFileOverride {
public:
    explicit AliasFileOverride(const std::filesystem::path& file)
    {
        if (const char* previous = std::getenv("TVX_ALIASES"))
            m_previous = previous;
        ::setenv("TVX_ALIASES", file.c_str(), 1);
    }
    ~AliasFileOverride()
    {
        if (m_previous)
            ::setenv("TVX_ALIASES", m_previous->c_str(), 1);
        else
            ::unsetenv("TVX_ALIASES");
    }
    AliasFileOverride(const AliasFileOverride&) = delete;
    AliasFileOverride& operator=(const AliasFileOverride&) = delete;

private:
    std::optional<std::string> m_previous;
};

// The sample on the PostgreSQL cluster that ./run test starts, under the alias "pg" of the test's own,
// and other programs' routines there under "routines".
class StudioPostgresTest : public StudioTest {
protected:
    void SetUp() override
    {
        const char* cluster = std::getenv("TVX_PG_CLUSTER");
        if (!cluster || !registered(StudioWindow::kServerProgId))
            GTEST_SKIP() << "no PostgreSQL cluster (TVX_PG_CLUSTER)";
        auto file = std::filesystem::path(folder.filePath("aliases").toStdString());
        std::ofstream(file) << "pg = postgresql:///tvxd?host=" << cluster << "/socket&port=55432\n"
                            << "routines = postgresql:///tvxroutines?host=" << cluster << "/socket&port=55432\n";
        aliases.emplace(file);
        StudioTest::SetUp();
    }
    QTemporaryDir folder;
    std::optional<AliasFileOverride> aliases;
};

}
