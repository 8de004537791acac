#include "StudioFixture.h"

#include "vyn/studio/LoadWatch.h"
#include "vyn/studio/ResultModel.h"
#include "vyn/widgets/Nodes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vyn::studio::test {
namespace {

// Where the screenshot goes: into the source tree's docs only when asked for with
// VYN_UPDATE_SCREENSHOTS=1, so that an ordinary run (and CI) never changes the checkout.
QString screenshot_file()
{
    bool update = qEnvironmentVariable("VYN_UPDATE_SCREENSHOTS") == QStringLiteral("1");
    return QStringLiteral("%1/studio.png").arg(update ? VYN_SCREENSHOT_SOURCE_DIR : VYN_SCREENSHOT_BUILD_DIR);
}

TEST_F(StudioTest, TheControlFillsTheFormAndThePanesAnswer)
{
    auto* form = view().parentWidget();
    // The control sizes its tree from the extent in twips: within a pixel of the form.
    EXPECT_LE(std::abs(view().width() - form->width()), 1);
    EXPECT_LE(std::abs(view().height() - form->height()), 1);
    // Before any connection the control still answers, with empty text.
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "");
    EXPECT_EQ(window->pane_text("GetSelectedTables"), "");
}

TEST_F(StudioTest, AFailedConnectIsShownNotThrown)
{
    window->set_connection("no-such-alias", "HALVO", "wrong");
    window->set_stored_procedure(true);
    window->connect_control();
    ASSERT_EQ(messages.size(), 1) << "the error is told once";
    EXPECT_TRUE(messages[0].startsWith("Error 3001: ")) << messages[0].toStdString();
    EXPECT_EQ(window->status(), "Not connected: the login failed.");
    EXPECT_FALSE(messages.join(' ').contains("wrong")) << "no password in a message";
}

// The title names the form file and marks unsaved changes; Save adds the extension; closing asks
// before changes are dropped.
TEST_F(StudioTest, TheTitleNamesTheFormAndClosingAsksBeforeDroppingChanges)
{
    QTemporaryDir dir;
    EXPECT_EQ(window->windowTitle(), "VynTree Studio - untitled[*] - not connected");
    window->set_master_table_selection(true);
    EXPECT_TRUE(window->isWindowModified());
    window->save_form(dir.filePath("orders"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("orders.vfm"))) << window->status().toStdString();
    EXPECT_EQ(window->windowTitle(), "VynTree Studio - orders.vfm[*] - not connected");
    EXPECT_FALSE(window->isWindowModified());
    window->save_form(dir.filePath("kept.form"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("kept.form"))) << "a name with an extension stays as given";

    window->set_master_table_selection(false);
    QStringList questions;
    auto answer = StudioWindow::Unsaved::Cancel;
    window->set_confirm([&](const QString& question) {
        questions << question;
        return answer;
    });
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions.size(), 1);
    answer = StudioWindow::Unsaved::Discard;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions.size(), 2);
}

// A size kept on a larger screen (or at a smaller scale factor) is cut to the screen there is.
TEST_F(StudioTest, TheWindowComesBackNoLargerThanTheScreen)
{
    auto room = window->screen()->availableGeometry().size();
    QSettings().setValue(QStringLiteral("window/geometry"), QByteArray());
    window->resize(room * 2);
    ASSERT_TRUE(window->close());
    StudioWindow again;
    EXPECT_LE(again.width(), room.width());
    EXPECT_LE(again.height(), room.height());
}

// The keyboard reaches everything: Tab goes from the filter to the tree and out of the query
// pane, Escape clears the filter, Ctrl+C copies every selected cell.
TEST_F(StudioTest, TheKeyboardReachesTheTreeAndLeavesTheQuery)
{
    auto* filter = window->findChild<QLineEdit*>("tree-filter");
    ASSERT_TRUE(filter);
    filter->setFocus();
    QTest::keyClicks(filter, "ord");
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_EQ(filter->text(), "");
    QTest::keyClick(filter, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &view());

    auto& query = window->query_pane();
    query.setFocus();
    query.setPlainText("SELECT 1");
    QTest::keyClick(&query, Qt::Key_Tab);
    EXPECT_EQ(query.toPlainText(), "SELECT 1") << "Tab inserts nothing";
    EXPECT_NE(QApplication::focusWidget(), &query);
}

TEST_F(StudioTest, TheWindowComesBackAsTheUserLeftIt)
{
    auto room = window->screen()->availableGeometry().size();
    auto left = QSize(room.width(), room.height() - 40);
    window->resize(left);
    ASSERT_TRUE(window->close());
    StudioWindow again;
    EXPECT_EQ(again.size(), left);
}

std::vector<std::filesystem::path> private_folders(const QTemporaryDir& data)
{
    std::vector<std::filesystem::path> folders;
    std::error_code ignored;
    // With the error code, a folder that does not exist yields an empty range instead of an
    // exception, so "no databases yet" and "all removed" both come back as an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(data.filePath("databases").toStdString(), ignored))
        folders.push_back(entry.path());
    return folders;
}

// A data folder for the private databases and an SQLite file beside it.
class PrivateDatabaseTest : public testing::Test {
protected:
    void SetUp() override { make_sqlite_file(file, "CREATE TABLE items(id INTEGER);"); }

    QTemporaryDir data;
    QTemporaryDir files;
    std::filesystem::path file { files.filePath("shop.db").toStdString() };
};

// What a studio leaves when it dies is swept at the next start: a folder it made whose owner
// file nobody holds. A live studio's folder, anything it did not make and a link stay.
TEST_F(PrivateDatabaseTest, RemovesOnlyTheFoldersOfStudiosThatAreGone)
{
    auto databases = std::filesystem::path(data.path().toStdString()) / "databases";
    PrivateDatabase live(Registry::standard(), data.path().toStdString(), file);
    auto crashed = databases / "db-Crash1";
    std::filesystem::create_directories(crashed / "catalog");
    std::ofstream(crashed / "owner.lock").put('\n');
    const std::filesystem::path kept[] = { databases / "db-NoOwner", databases / "notes", files.path().toStdString() };
    for (const auto& folder : kept) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "owner.lock").put('\n');
    }
    std::filesystem::remove(kept[0] / "owner.lock");
    std::filesystem::create_directory_symlink(kept[2], databases / "db-Link");

    auto open_descriptors = [] {
        return std::distance(
            std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    auto descriptors_before = open_descriptors();
    EXPECT_EQ(sweep_stale_private_databases(data.path().toStdString()), 1u);
    EXPECT_EQ(open_descriptors(), descriptors_before) << "the sweep closes the locks it took";
    EXPECT_FALSE(std::filesystem::exists(crashed));
    EXPECT_TRUE(std::filesystem::exists(live.folder() / "catalog"));
    for (const auto& folder : kept)
        EXPECT_TRUE(std::filesystem::exists(folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// The engine's side is a class of the registry: without it, or for a path the engine cannot be
// handed as text, the file is refused with a reason and no private database is left behind.
TEST_F(PrivateDatabaseTest, ARefusalSaysWhyAndLeavesNothing)
{
    auto not_utf8 = std::filesystem::path(files.path().toStdString()) / "shop\xff.db";
    std::filesystem::copy_file(file, not_utf8);
    struct Case {
        Registry registry;
        std::filesystem::path file;
        const char* said;
    } cases[] = {
        { Registry(std::filesystem::path(data.filePath("no-registry.txt").toStdString()), {}), file,
            "VynStudio.FileDatabase" },
        { Registry::standard(), not_utf8, "is not UTF-8 text" },
    };
    for (const auto& [registry, sqlite_file, said] : cases) {
        try {
            PrivateDatabase made(registry, data.path().toStdString(), sqlite_file);
            ADD_FAILURE() << sqlite_file << " was opened";
        } catch (const std::exception& error) {
            EXPECT_TRUE(std::string(error.what()).find(said) != std::string::npos) << error.what();
        }
        EXPECT_TRUE(private_folders(data).empty()) << sqlite_file;
    }
}

// A runner can still hold the opener of a file's database when another file replaces it: opening
// then fails with the engine's error, as for any folder that is gone.
TEST_F(PrivateDatabaseTest, AnOpenerThatOutlivesItsDatabaseSaysSo)
{
    std::function<Ref<Dispatch>()> open;
    {
        PrivateDatabase database(Registry::standard(), data.path().toStdString(), file);
        open = database.opener();
        EXPECT_TRUE(open());
    }
    EXPECT_THROW(open(), Error);
}

// A foreign key over two columns is one link of two terms, not two links between the same tables.
TEST_F(StudioFileTest, AKeyOverTwoColumnsJoinsOnBoth)
{
    auto file = std::filesystem::path(files.filePath("keys.db").toStdString());
    make_sqlite_file(file,
        "CREATE TABLE parent(a INTEGER, b INTEGER, label TEXT, PRIMARY KEY (a, b));"
        "CREATE TABLE child(id INTEGER PRIMARY KEY, pa INTEGER, pb INTEGER, FOREIGN KEY (pa, pb) REFERENCES "
        "parent(a, b));");
    window->open_database_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(window->connected()) << window->status().toStdString() << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"FILE");
    click(u"parent");
    click(u"child");
    EXPECT_EQ(window->query_note(), "");
    auto query = window->query_pane().toPlainText();
    EXPECT_TRUE(query.contains(" AND ")) << query.toStdString();
    run_query();
    EXPECT_EQ(window->query_error(), "");
}

// The name is the user's: quotes, a semicolon and spaces reach neither SQL nor a shell.
TEST_F(StudioFileTest, OpeningAnSqliteFileBrowsesItsTablesInPlace)
{
    auto file = std::filesystem::path(files.filePath("it's; DROP TABLE x -- shop.db").toStdString());
    make_sqlite_file(
        file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO items VALUES (1, 'tea');");
    window->open_database_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(window->connected()) << window->status().toStdString() << messages.join('\n').toStdString();
    // The status shows the file name without its folder, and FILE is the user under which the
    // tables appear.
    EXPECT_TRUE(window->status().startsWith(
        QStringLiteral("Connected to %1 as FILE").arg(QString::fromStdString(file.filename().string()))))
        << window->status().toStdString();
    EXPECT_FALSE(window->form_changed()) << "the form keeps its own connection properties";
    open(u"Tarvex DB");
    open(u"FILE");
    ASSERT_TRUE(node(u"items")) << window->status().toStdString();

    auto folders = private_folders(data);
    ASSERT_EQ(folders.size(), 1u);
    // The mask keeps the permission bits; owner_all means that group and others can neither list
    // nor enter the folder.
    EXPECT_EQ(std::filesystem::status(folders[0]).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    // The file stays where it is, and the studio's database goes with the window.
    window.reset();
    EXPECT_TRUE(private_folders(data).empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(StudioFileTest, AFileThatCannotBeBrowsedIsShownAndLeavesNothing)
{
    auto not_sqlite = files.filePath("notes.db");
    std::ofstream(not_sqlite.toStdString()) << "not a database, only text that is long enough to be read\n";
    // Three ways to fail: no such file, a folder, and a file with other content. The absent one
    // matters because SQLite's plain open would create an empty database there instead of failing.
    const QString cases[] = { files.filePath("absent.db"), files.path(), not_sqlite };
    for (const auto& file : cases) {
        // Cleared for each case, so that the count below means one message per failed open and not
        // a running total.
        messages.clear();
        window->open_database_file(file);
        EXPECT_FALSE(window->connected()) << file.toStdString();
        EXPECT_TRUE(window->status().contains(QStringLiteral("Cannot open"))) << window->status().toStdString();
        EXPECT_EQ(messages.size(), 1) << file.toStdString();
        EXPECT_TRUE(private_folders(data).empty()) << file.toStdString();
    }
}

// A table made in the file meanwhile shows once its user is refreshed, a column once its table
// is; what was ticked stays ticked.
TEST_F(StudioFileTest, RefreshReadsANodesChildrenAnew)
{
    auto file = std::filesystem::path(files.filePath("shop.db").toStdString());
    make_sqlite_file(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);");
    window->open_database_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(window->connected()) << window->status().toStdString() << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"FILE");
    click(u"items");
    ASSERT_EQ(window->pane_text("GetSQLStatement"), "SELECT id, name FROM FILE.items");

    make_sqlite_file(file, "CREATE TABLE orders(id INTEGER); ALTER TABLE items ADD COLUMN price REAL;");
    ASSERT_FALSE(node(u"orders"));
    run_action(u"FILE", "Refresh");
    EXPECT_TRUE(node(u"orders")) << window->status().toStdString();
    EXPECT_EQ(
        window->status().toStdString(), "Refreshed FILE: Loaded 1 user, 2 tables, 3 columns; ticked 1 table, 3 columns")
        << window->status().toStdString();
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "SELECT id, name, price FROM FILE.items");

    open(u"items");
    click(u"price");
    ASSERT_EQ(window->pane_text("GetSQLStatement"), "SELECT id, name FROM FILE.items");
    make_sqlite_file(file, "ALTER TABLE items ADD COLUMN note TEXT;");
    run_action(u"items", "Refresh");
    ASSERT_TRUE(node(u"note"));
    EXPECT_EQ(node(u"note")->image_key(), u"Col");
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "SELECT id, name FROM FILE.items");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A load that runs long shows how long it has run while it runs, painted from the database calls
// the control makes; the first return to the event loop takes it away.
TEST_F(StudioFileTest, ALongLoadShowsHowLongItHasRun)
{
    using namespace std::chrono_literals;
    auto file = std::filesystem::path(files.filePath("shop.db").toStdString());
    make_sqlite_file(file, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL);");
    window->open_database_file(QString::fromStdString(file.string()));
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    const auto& indicator = window->load_indicator();

    // Each call on the database takes 50 ms by this clock: loading the columns runs past the mark.
    window->load_watch().set_clock([now = LoadWatch::Clock::now()]() mutable { return now += 50ms; });
    click(u"items");
    ASSERT_TRUE(node(u"price"));
    // Read before events are processed again: click handles events before the mouse press and not
    // after it, so the text is still there.
    EXPECT_TRUE(indicator.text().startsWith("Loading... ")) << indicator.text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(indicator.text(), "");

    // A clock that stands still makes every load take no time.
    window->load_watch().set_clock([now = LoadWatch::Clock::now()] { return now; });
    click(u"items");
    EXPECT_EQ(indicator.text(), "") << "a quick load shows nothing";
    // This was the second click on items, so it took the tick away and left no statement.
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "");
}

TEST_F(StudioDatabaseTest, ClickingOrdersTicksItsColumnsAndShowsTheStatement)
{
    window->connect_control();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"HALVO");
    ASSERT_TRUE(node(u"ORDERS"));
    click(u"ORDERS");
    auto orders = node(u"ORDERS");
    auto highlighted = view().tree().selected_node();
    ASSERT_EQ(highlighted, orders) << (highlighted ? to_utf8(highlighted->text()) : "none") << " "
                                   << view().visualRect(view().tree_model().index_of(*orders)).y();
    EXPECT_EQ(orders->image_key(), u"SelTable") << window->status().toStdString();
    ASSERT_GT(orders->children(), 0);
    for (std::int16_t row = 0; row < orders->children(); ++row) {
        auto column = orders->child_at(row);
        EXPECT_NE(column->image_key().find(u"SelCol"), String::npos) << to_utf8(column->text());
        auto icon = view().tree_model().data(view().tree_model().index_of(*column), Qt::DecorationRole);
        EXPECT_FALSE(icon.isNull());
    }
    auto sql = window->pane_text("GetSQLStatement");
    EXPECT_TRUE(sql.startsWith("SELECT ")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("HALVO.ORDERS")) << sql.toStdString();
    run_query();
    EXPECT_GT(window->rows().columnCount(), 0);
}

TEST_F(StudioDatabaseTest, MasterTableModeClearsTheFirstTable)
{
    // Set before connecting, so that the mode is in force from the first tick.
    window->set_master_table_selection(true);
    window->connect_control();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"HALVO");
    ASSERT_TRUE(node(u"ORDERS"));
    click(u"ORDERS");
    ASSERT_EQ(node(u"ORDERS")->image_key(), u"SelTable");
    open(u"CUSTOMERS");
    auto customers = node(u"CUSTOMERS");
    ASSERT_TRUE(customers && customers->children() > 0);
    // In this mode a tick in another table, even on a single column, releases the table ticked
    // before it.
    click(customers->child()->text());
    EXPECT_EQ(node(u"ORDERS")->image_key(), u"Table");
    EXPECT_FALSE(window->pane_text("GetSelectedTables").contains("ORDERS"));
}

// The window as the README shows it: HALVO open, ORDERS ticked and open, the panes filled and
// the statement's rows shown.
TEST_F(StudioDatabaseTest, ScreenshotShowsTheLoadedTree)
{
    window->connect_control();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    open(u"Tarvex DB");
    open(u"HALVO");
    click(u"ORDERS");
    open(u"ORDERS");
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->pane_text("GetSQLStatement").contains("HALVO.ORDERS"));
    run_query();
    QCoreApplication::processEvents();

    auto shot = window->grab().toImage();
    auto file = screenshot_file();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path())) << file.toStdString();
    ASSERT_TRUE(shot.save(file)) << file.toStdString();
    QImage saved(file);
    EXPECT_EQ(saved.size(), shot.size());
    EXPECT_GE(saved.width(), 800);
    EXPECT_GE(saved.height(), 500);
    // Text and icons, not a blank frame.
    QSet<QRgb> colours;
    for (int y = 0; y < saved.height(); y += 2)
        for (int x = 0; x < saved.width(); x += 2)
            colours.insert(saved.pixel(x, y));
    EXPECT_GT(colours.size(), 32);
}

// Every connect logs in anew from the bar. A wrong password loses nothing: the tree, the ticks,
// the query and its rows stay, on the connection that stood; the error is told once.
TEST_F(StudioDatabaseTest, AFailedLoginKeepsTheWorkAndTheConnection)
{
    using Connect = void (StudioWindow::*)();
    for (Connect connect : { &StudioWindow::pass_connection, &StudioWindow::connect_control }) {
        window->set_connection("tvxd", "HALVO", "halvo");
        (window.get()->*connect)();
        ASSERT_TRUE(window->connected()) << window->status().toStdString();
        open(u"Tarvex DB");
        open(u"HALVO");
        click(u"ORDERS");
        run_query();
        auto query = window->query_pane().toPlainText();
        auto nodes = view().tree().nodes().count();
        ASSERT_EQ(window->rows().rowCount(), 3);

        window->set_connection("tvxd", "SCOTT", "not-tiger");
        messages.clear();
        (window.get()->*connect)();
        EXPECT_TRUE(window->connected());
        EXPECT_EQ(window->status(), "The login failed; still connected to HALVO@tvxd.");
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("3000")) << messages[0].toStdString();
        EXPECT_FALSE(messages[0].contains("not-tiger"));
        EXPECT_TRUE(window->windowTitle().endsWith(" - HALVO@tvxd")) << window->windowTitle().toStdString();
        EXPECT_EQ(view().tree().nodes().count(), nodes);
        EXPECT_EQ(node(u"ORDERS")->image_key(), u"SelTable");
        EXPECT_EQ(window->query_pane().toPlainText(), query);
        EXPECT_EQ(window->rows().rowCount(), 3);
        window.reset();
        SetUp();
    }
}

// The rows shown are always the current database's: connecting elsewhere, a new form and an
// SQLite file each clear the grid; connecting again to the same database keeps it.
TEST_F(StudioDatabaseTest, RowsOfAnotherDatabaseDoNotStayOnScreen)
{
    QTemporaryDir files;
    auto file = std::filesystem::path(files.filePath("shop.db").toStdString());
    make_sqlite_file(file, "CREATE TABLE items(id INTEGER);");
    window->set_data_folder(files.path());
    struct Step {
        const char* what;
        std::function<void()> act;
        bool rows_stay;
        const char* title_end;
    };
    const Step steps[] = {
        { "the same database again", [&] { window->pass_connection(); }, true, " - HALVO@tvxd" },
        { "another user", [&] { window->set_connection("tvxd", "SCOTT", "tiger"), window->pass_connection(); }, false,
            " - SCOTT@tvxd" },
        { "an SQLite file", [&] { window->open_database_file(QString::fromStdString(file.string())); }, false,
            " - FILE@shop.db" },
        { "File New", [&] { window->new_form(); }, false, " - not connected" },
    };
    for (const auto& step : steps) {
        window->set_connection("tvxd", "HALVO", "halvo");
        window->pass_connection();
        window->query_pane().setPlainText("SELECT 1 AS ONE");
        run_query();
        ASSERT_EQ(window->rows().rowCount(), 1) << step.what;
        step.act();
        EXPECT_EQ(window->rows().rowCount(), step.rows_stay ? 1 : 0) << step.what;
        EXPECT_TRUE(window->windowTitle().endsWith(step.title_end)) << window->windowTitle().toStdString();
    }
    EXPECT_EQ(window->findChild<QLineEdit*>("password")->text(), "") << "File New forgets the password";
}

// The control takes StoredProcedure when it connects: until then the bar says so.
TEST_F(StudioDatabaseTest, ASwitchChangedWhileConnectedSaysItWaitsForTheNextConnect)
{
    EXPECT_EQ(window->switch_note(), "");
    window->connect_control();
    ASSERT_TRUE(window->connected());
    EXPECT_EQ(window->switch_note(), "");
    window->set_stored_procedure(true);
    EXPECT_EQ(window->switch_note(), "Connect again to apply");
    window->set_stored_procedure(false);
    EXPECT_EQ(window->switch_note(), "");
    window->set_master_table_selection(true);
    EXPECT_EQ(window->switch_note(), "Connect again to apply");
    window->connect_control();
    EXPECT_EQ(window->switch_note(), "");
    EXPECT_FALSE(window->form_changed() && !window->isWindowModified());
}

// An export writes every row, fetched or not, in the format the file's extension names; NULL
// stays apart from the text 'Null' and from an empty text in each.
TEST_F(StudioDatabaseTest, AnExportWritesEveryRowWithAVisibleNull)
{
    QTemporaryDir dir;
    window->pass_connection();
    window->query_pane().setPlainText("SELECT NULL AS N, 'Null' AS T, '' AS E, 'it''s' AS Q, 1.5 AS F, 7 AS I");
    run_query();
    ASSERT_EQ(window->query_error(), "");
    struct Case {
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        { "rows.csv", "N,T,E,Q,F,I\n,Null,\"\",it's,1.5,7\n" },
        { "rows.json",
            "[\n    {\n        \"E\": \"\",\n        \"F\": 1.5,\n        \"I\": 7,\n        \"N\": null,\n"
            "        \"Q\": \"it's\",\n        \"T\": \"Null\"\n    }\n]\n" },
        { "orders.sql", "INSERT INTO \"orders\" (N, T, E, Q, F, I) VALUES (NULL, 'Null', '', 'it''s', 1.5, 7);\n" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(window->export_rows(dir.filePath(c.file))) << window->status().toStdString();
        QFile written(dir.filePath(c.file));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().toStdString(), c.text) << c.file;
        EXPECT_TRUE(window->status().startsWith("Exported 1 row to ")) << window->status().toStdString();
    }

    window->query_pane().setPlainText("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 12345) "
                                      "SELECT x FROM n");
    run_query();
    ASSERT_LT(window->rows().rowCount(), 12345);
    ASSERT_TRUE(window->export_rows(dir.filePath("many.csv")));
    QFile many(dir.filePath("many.csv"));
    ASSERT_TRUE(many.open(QIODevice::ReadOnly));
    EXPECT_EQ(many.readAll().count('\n'), 12346) << "every row, and the header";
    EXPECT_FALSE(window->export_rows(dir.filePath("no/such/folder/x.csv")));
    EXPECT_EQ(messages.size(), 1);
}

// Connecting with the form's own values leaves the form unchanged.
TEST_F(StudioDatabaseTest, ConnectingAloneChangesNothingOfTheForm)
{
    QTemporaryDir dir;
    window->connect_control();
    window->save_form(dir.filePath("orders"));
    ASSERT_FALSE(window->form_changed());
    window->connect_control();
    EXPECT_FALSE(window->form_changed());
    EXPECT_FALSE(window->isWindowModified());
}

// NULL stands apart from the text 'Null' and from an empty text, on screen and in CSV; numbers
// keep every digit and stand right-aligned.
TEST_F(StudioDatabaseTest, TheGridShowsValuesAsTheyAre)
{
    window->pass_connection();
    window->query_pane().setPlainText("SELECT NULL AS N, 'Null' AS T, 1.0 / 7 AS F, '' AS E, 42 AS I");
    run_query();
    ASSERT_EQ(window->query_error(), "");
    const auto& rows = window->rows();
    ASSERT_EQ(rows.rowCount(), 1);
    struct Cell {
        int column;
        const char* text;
        bool right_aligned;
        bool italic;
    };
    const Cell cells[] = {
        { 0, "NULL", false, true },
        { 1, "Null", false, false },
        { 2, "0.14285714285714285", true, false },
        { 3, "", false, false },
        { 4, "42", true, false },
    };
    for (const auto& cell : cells) {
        auto index = rows.index(0, cell.column);
        EXPECT_EQ(index.data().toString().toStdString(), cell.text);
        auto alignment = index.data(Qt::TextAlignmentRole);
        EXPECT_EQ(alignment.isValid() && (alignment.toInt() & Qt::AlignRight), cell.right_aligned) << cell.text;
        EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().italic(), cell.italic) << cell.text;
    }
    EXPECT_TRUE(window->status().endsWith(": 1 row")) << window->status().toStdString();
    QTest::mouseClick(window->findChild<QPushButton*>("copy-csv"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "N,T,F,E,I\n,Null,0.14285714285714285,\"\",42\n");

    window->grid().selectionModel()->select(
        QItemSelection(window->grid().model()->index(0, 1), window->grid().model()->index(0, 2)),
        QItemSelectionModel::Select);
    window->grid().setFocus();
    QTest::keyClick(&window->grid(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "T\tF\nNull\t0.14285714285714285\n");

    // The user may put the columns in the order they like.
    auto* header = window->grid().horizontalHeader();
    ASSERT_TRUE(header->sectionsMovable());
    header->moveSection(4, 0);
    EXPECT_EQ(header->logicalIndex(0), 4);
}

// The user typed as the control's default spells it: the control still sees HALVO's own tables.
TEST_F(StudioDatabaseTest, AUserNameInAnyCaseFindsTheUsersOwnTables)
{
    window->set_connection("tvxd", "Halvo", "halvo");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    // The name was typed as Halvo; the control holds it in upper case, the spelling under which
    // the user's tables are found.
    EXPECT_EQ(to_utf8(window->control().get("UserName").to_string()), "HALVO");
    EXPECT_TRUE(window->windowTitle().endsWith(" - HALVO@tvxd")) << window->windowTitle().toStdString();
    auto orders = node(u"ORDERS");
    ASSERT_TRUE(orders) << "PassConnection opens the user's own node";
    EXPECT_EQ(orders->image_key(), u"Table");
}

// The studio runs its own form of the pick; the control's pane shows the control's statement,
// which quotes the names that need it as well.
TEST_F(StudioDatabaseTest, RunQuotesNamesThatNeedIt)
{
    window->set_connection("tvxd", "O'HARA", "ohara");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    click(u"IT'S");
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "SELECT ID, WHAT FROM \"O'HARA\".\"IT'S\"");
    EXPECT_EQ(window->query_pane().toPlainText(), "SELECT ID, WHAT\nFROM \"O'HARA\".\"IT'S\"");
    run_query();
    EXPECT_EQ(window->query_error(), "");
    ASSERT_EQ(window->rows().columnCount(), 2);
    ASSERT_EQ(window->rows().rowCount(), 1);
    EXPECT_EQ(window->rows().index(0, 1).data().toString(), "quoted names");
}

// The query pane is the user's: extended and run from the keyboard, its errors shown below it.
TEST_F(StudioDatabaseTest, TheQueryPaneRunsWhatTheUserWrote)
{
    window->pass_connection();
    click(u"ORDERS");
    auto& query = window->query_pane();
    ASSERT_EQ(query.toPlainText(), "SELECT ORDER_ID, AMOUNT\nFROM HALVO.ORDERS");
    query.moveCursor(QTextCursor::End);
    QTest::keyClicks(&query, " WHERE AMOUNT > 100 ORDER BY AMOUNT DESC");
    QTest::keyClick(&query, Qt::Key_Return, Qt::ControlModifier);
    wait_for_query();
    EXPECT_EQ(window->query_error(), "");
    ASSERT_EQ(window->rows().rowCount(), 2);
    EXPECT_EQ(window->rows().index(0, 0).data().toString(), "1003");
    click(u"CUSTOMERS");
    EXPECT_TRUE(query.toPlainText().contains("WHERE AMOUNT > 100")) << "a tick keeps the user's text";

    query.setPlainText("SELECT NO_SUCH_COLUMN FROM HALVO.ORDERS");
    QTest::keyClick(&query, Qt::Key_F5);
    wait_for_query();
    EXPECT_TRUE(window->query_error().startsWith("Error 3008: ")) << window->query_error().toStdString();
    EXPECT_TRUE(window->query_error().contains("NO_SUCH_COLUMN")) << window->query_error().toStdString();
    EXPECT_EQ(window->rows().columnCount(), 0);
}

// The arrow of a field nobody has typed in yet offers every alias.
TEST_F(StudioDatabaseTest, TheAliasArrowOffersTheAliasesAtOnce)
{
    StudioWindow fresh;
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    auto* alias = fresh.findChild<QLineEdit*>("alias");
    ASSERT_TRUE(alias);
    QAction* arrow = nullptr;
    for (auto* action : alias->actions())
        if (action->toolTip() == "Aliases and recent connections")
            arrow = action;
    ASSERT_TRUE(arrow);
    arrow->trigger();
    ASSERT_TRUE(alias->completer());
    EXPECT_TRUE(alias->completer()->popup()->isVisible());
    EXPECT_TRUE(
        alias->completer()->model()->match(alias->completer()->model()->index(0, 0), Qt::DisplayRole, "tvxd").size()
        == 1);
}

// The alias field offers the alias file's aliases and the connections that succeeded, with their
// users and never with a password; picking a connection puts its user in too.
TEST_F(StudioDatabaseTest, TheAliasFieldOffersAliasesAndRecentConnections)
{
    window->set_connection("tvxd", "SCOTT", "tiger");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    window->set_connection("tvxd", "HALVO", "wrong");
    window->pass_connection();
    ASSERT_TRUE(window->status().startsWith("The login failed")) << window->status().toStdString();

    StudioWindow again;
    auto* alias = again.findChild<QLineEdit*>("alias");
    ASSERT_TRUE(alias);
    EXPECT_FALSE(alias->completer()) << "made when the field is first used";
    QTest::keyClick(alias, Qt::Key_End);
    ASSERT_TRUE(alias->completer());
    auto* offered = alias->completer()->model();
    QStringList rows;
    for (int row = 0; row < offered->rowCount(); ++row)
        rows << offered->index(row, 0).data().toString();
    EXPECT_EQ(rows.front(), "SCOTT@tvxd") << rows.join(' ').toStdString();
    EXPECT_TRUE(rows.contains("tvxd")) << rows.join(' ').toStdString();
    EXPECT_FALSE(rows.contains("HALVO@tvxd")) << "a failed connection is not offered";

    again.set_message_sink([this](const QString& text) { messages << text; });
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    again.set_connection("", "someone", QString());
    alias->setFocus();
    QTest::keyClicks(alias, "tv");
    auto* popup = alias->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(alias->text(), "tvxd");
    EXPECT_EQ(again.findChild<QLineEdit*>("user")->text(), "SCOTT");

    // A click beside the open popup does what it clicks, at once. The popup has the pointer while
    // it is open: the press goes to it, the release to what is under the pointer.
    again.set_connection("", "SCOTT", "tiger");
    alias->setFocus();
    QTest::keyClicks(alias, "tvx");
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(alias, Qt::Key_D);
    QPushButton* pass = nullptr;
    for (auto* button : again.findChildren<QPushButton*>())
        if (button->text() == "Pass connection")
            pass = button;
    ASSERT_TRUE(pass);
    QTest::mousePress(popup, Qt::LeftButton, {}, popup->mapFromGlobal(pass->mapToGlobal(pass->rect().center())));
    QTest::mouseRelease(pass, Qt::LeftButton, {}, pass->rect().center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(again.connected()) << again.status().toStdString() << messages.join('\n').toStdString();
    EXPECT_TRUE(again.windowTitle().endsWith(" - SCOTT@tvxd")) << again.windowTitle().toStdString();

    QFile settings(QSettings().fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    EXPECT_FALSE(settings.readAll().contains("tiger")) << "no password in the settings";

    // Clicks in the tree afterwards connect nothing anew: the connection stands as it was made.
    auto& tree = again.tree_view();
    auto database = tree.tree().nodes().top_level(0);
    tree.open(tree.tree_model().index_of(*database));
    for (std::int16_t row = 0; row < database->children(); ++row)
        tree.click(tree.tree_model().index_of(*database->child_at(row)));
    EXPECT_TRUE(again.windowTitle().endsWith(" - SCOTT@tvxd")) << again.windowTitle().toStdString();
    EXPECT_FALSE(again.status().startsWith("Connected")) << again.status().toStdString();
    EXPECT_EQ(again.control().get("UserName").to_string(), u"SCOTT");
}

// With Connect the control logs in again for a refresh; what was open and ticked comes back.
TEST_F(StudioDatabaseTest, RefreshAfterConnectKeepsWhatWasOpenAndTicked)
{
    window->connect_control();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    open(u"Tarvex DB");
    open(u"HALVO");
    open(u"ORDERS");
    click(u"AMOUNT");
    run_action(u"HALVO", "Refresh");
    // The users are counted again because the new login reads the tree from the top, not just
    // below HALVO. The single tick on AMOUNT survives although its node was made anew.
    EXPECT_TRUE(
        window->status().startsWith("Refreshed HALVO: Loaded 4 users, 2 tables, 2 columns; ticked 1 table, 1 column"))
        << window->status().toStdString();
    ASSERT_TRUE(node(u"ORDERS"));
    EXPECT_TRUE(node(u"ORDERS")->expanded());
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "SELECT AMOUNT FROM HALVO.ORDERS");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The control takes the database the studio hands it for stored procedures too, watched as it is.
TEST_F(StudioDatabaseTest, StoredProceduresComeThroughTheHandedDatabase)
{
    window->set_stored_procedure(true);
    window->connect_control();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // More than the root node, so the users were really loaded.
    EXPECT_GT(view().tree().nodes().count(), 1);
}

// The status tells what the last action did, and an error until the next one.
TEST_F(StudioDatabaseTest, TheStatusTellsWhatTheLastActionDid)
{
    window->connect_control();
    EXPECT_TRUE(window->status().startsWith("Connected to tvxd as HALVO: Loaded 4 users"))
        << window->status().toStdString();
    open(u"Tarvex DB");
    open(u"HALVO");
    EXPECT_TRUE(window->status().startsWith("Loaded 2 tables; nothing ticked (")) << window->status().toStdString();
    click(u"ORDERS");
    EXPECT_TRUE(window->status().startsWith("Loaded 2 columns; ticked 1 table, 2 columns ("))
        << window->status().toStdString();
    // The columns are already there, so this click loads nothing and the status has no "Loaded"
    // part. The checks stop at the bracket and leave what follows it open.
    click(u"ORDERS");
    EXPECT_TRUE(window->status().startsWith("nothing ticked (")) << window->status().toStdString();
}

TEST_F(StudioDatabaseTest, ResultsSortCopyAndFetchMore)
{
    window->pass_connection();
    window->query_pane().setPlainText("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 25000) "
                                      "SELECT x, 'row ' || x AS label FROM n");
    run_query();
    ASSERT_EQ(window->query_error(), "");
    EXPECT_FALSE(window->rows().complete());
    EXPECT_EQ(window->rows().rowCount(), ResultModel::kBatch);
    auto& grid = window->grid();
    grid.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "10000") << "numbers sort as numbers";
    auto* fetch = window->findChild<QPushButton*>("fetch-more");
    ASSERT_TRUE(fetch);
    QTest::mouseClick(fetch, Qt::LeftButton);
    wait_for_query();
    EXPECT_EQ(window->rows().rowCount(), 2 * ResultModel::kBatch);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "20000");
    QTest::mouseClick(fetch, Qt::LeftButton);
    wait_for_query();
    EXPECT_TRUE(window->rows().complete());
    EXPECT_EQ(window->rows().total(), 25000);
    EXPECT_FALSE(fetch->isEnabled());

    window->query_pane().setPlainText("SELECT NAME, CUST_ID FROM HALVO.CUSTOMERS ORDER BY CUST_ID");
    run_query();
    auto* csv = window->findChild<QPushButton*>("copy-csv");
    ASSERT_TRUE(csv);
    QTest::mouseClick(csv, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "NAME,CUST_ID\nAda Lovelace,1\nBrian O'Hara,2\n");
}

// Tables the dictionary links by foreign keys are joined on them; others stay a cross product,
// with a note saying why.
TEST_F(StudioDatabaseTest, TickedTablesJoinOnTheirForeignKeys)
{
    window->set_connection("tvxd", "SCOTT", "tiger");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    click(u"ORDERS");
    click(u"DEPT");
    auto query = window->query_pane().toPlainText();
    EXPECT_TRUE(query.endsWith("\nFROM SCOTT.DEPT\nJOIN SCOTT.ORDERS ON SCOTT.DEPT.DEPTNO = SCOTT.ORDERS.DEPTNO"))
        << query.toStdString();
    EXPECT_EQ(window->query_note(), "");
    run_query();
    EXPECT_EQ(window->query_error(), "");
    EXPECT_EQ(window->rows().rowCount(), 2) << "one row an order, not a cross product";

    click(u"ORDER_LINES");
    run_query();
    EXPECT_EQ(window->rows().rowCount(), 3) << window->query_pane().toPlainText().toStdString();

    window->set_connection("tvxd", "HALVO", "halvo");
    window->pass_connection();
    click(u"ORDERS");
    click(u"CUSTOMERS");
    EXPECT_TRUE(window->query_pane().toPlainText().endsWith("FROM HALVO.ORDERS, HALVO.CUSTOMERS"));
    EXPECT_TRUE(window->query_note().startsWith("No foreign key links HALVO.CUSTOMERS"))
        << window->query_note().toStdString();
}

// A foreign key is found in the pick by owner and name: SCOTT.ORDER_LINES refers to SCOTT.ORDERS,
// not to HALVO.ORDERS ticked before it.
TEST_F(StudioDatabaseTest, AForeignKeyRefersToItsOwnOwnersTable)
{
    window->set_connection("tvxd", "SCOTT", "tiger");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    open(u"HALVO");
    auto& nodes = view().tree().nodes();
    Ref<widgets::Node> halvo_orders;
    for (std::int16_t i = 1; i <= nodes.count(); ++i) {
        auto found = nodes.item(i);
        if (found->text() == u"ORDERS" && found->parent()->text() == u"HALVO")
            halvo_orders = found;
    }
    ASSERT_TRUE(halvo_orders);
    auto index = view().tree_model().index_of(*halvo_orders);
    view().scrollTo(index);
    QCoreApplication::processEvents();
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, view().visualRect(index).center());
    click(u"ORDERS");
    click(u"ORDER_LINES");
    // The two SCOTT tables are linked with each other and with nothing of HALVO's.
    EXPECT_TRUE(window->query_note().startsWith("No foreign key links SCOTT.ORDERS, SCOTT.ORDER_LINES with"))
        << window->query_note().toStdString();
}

// The tree as users of database browsers expect it: a name filter over what is loaded, column
// types in tooltips, a context menu that copies names and ticks or unticks a table's columns.
TEST_F(StudioDatabaseTest, TheTreeFiltersShowsTypesAndOffersNodeActions)
{
    window->set_connection("tvxd", "SCOTT", "tiger");
    window->pass_connection();
    ASSERT_TRUE(window->connected()) << window->status().toStdString();
    open(u"ORDERS");
    auto orders = node(u"ORDERS");
    ASSERT_TRUE(orders && orders->children() == 4);
    EXPECT_EQ(window->node_tooltip(*orders->child_at(1)).toStdString(),
        "DEPTNO: INTEGER, references SCOTT.DEPT.DEPTNO, foreign key");
    EXPECT_EQ(window->node_tooltip(*orders->child_at(0)).toStdString(), "ORDER_ID: INTEGER, primary key");
    EXPECT_EQ(window->node_tooltip(*orders).toStdString(), "SCOTT.ORDERS");

    auto* filter = window->findChild<QLineEdit*>("tree-filter");
    ASSERT_TRUE(filter);
    QTest::keyClicks(filter, "line");
    auto hidden = [&](std::u16string_view text) {
        auto index = view().tree_model().index_of(*node(text));
        return view().isRowHidden(index.row(), index.parent());
    };
    EXPECT_FALSE(hidden(u"ORDER_LINES"));
    EXPECT_FALSE(hidden(u"SCOTT")) << "the rows above a match show";
    EXPECT_TRUE(hidden(u"ORDERS"));
    EXPECT_TRUE(hidden(u"HALVO"));
    filter->clear();
    EXPECT_FALSE(hidden(u"ORDERS"));

    run_action(u"ORDERS", "Copy qualified name");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "SCOTT.ORDERS");
    click(u"QTY");
    run_action(u"ORDERS", "Tick all columns");
    EXPECT_EQ(orders->image_key(), u"SelTable");
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "SELECT ORDER_ID, DEPTNO, QTY, STATUS FROM SCOTT.ORDERS");
    run_action(u"ORDERS", "Untick all columns");
    EXPECT_EQ(orders->image_key(), u"Table");
    EXPECT_EQ(window->pane_text("GetSQLStatement"), "");
}

}
}
