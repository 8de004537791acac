#pragma once

#include "tarvex/Server.h"
#include "vyn/framework/Container.h"
#include "vyn/vyntree/Interface.h"
#include "vyn/widgets/qt/TreeViewWidget.h"

#include "vyn/studio/PrivateDatabase.h"
#include "vyn/studio/QueryHistory.h"
#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/TreePick.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;
class QShortcut;
class QTimer;
class QCloseEvent;
class QCompleter;
class QDockWidget;
class QHelpEvent;
class QMenu;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QToolButton;

namespace vyn::studio {

class AliasSuggestions;
class CallForm;
class DetailsPane;
class FindPane;
class MarkerLegend;
class QueryTabs;
struct PickedTable;
class LoadWatch;
class ResultModel;

// The studio's main window: a form holding one VynTreeView on its left, a connection bar above
// it, and beside it panes that show what the control returns for the current pick, refreshed
// after every load, click and connect; below them the studio's own query over the pick, which
// the user may edit and run, and the grid of its rows.
class StudioWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr std::string_view kControlProgId = vyntree::kProgId;
    static constexpr std::string_view kServerProgId = tarvex::kSessionProgId;

    using MessageSink = std::function<void(const QString& text)>;
    enum class Unsaved { Save, Discard, Cancel };
    // Asks the user what becomes of the form's unsaved changes.
    using Confirm = std::function<Unsaved(const QString& question)>;

    explicit StudioWindow(Registry registry = Registry::standard(), QWidget* parent = nullptr);
    ~StudioWindow() override;

    Dispatch& control() const { return m_site->object(); }
    widgets::qt::TreeViewWidget& tree_view() const { return *m_view; }
    // Message boxes of the control (and the studio's own errors) go here; a dialog by default.
    void set_message_sink(MessageSink sink) { m_message_sink = std::move(sink); }
    const MessageSink& message_sink() const { return m_message_sink; }
    // Asked before unsaved changes of the form are dropped (Quit, New, Open); a dialog by default.
    void set_confirm(Confirm confirm) { m_confirm = std::move(confirm); }

    void set_connection(const QString& alias, const QString& user, const QString& password);
    void set_stored_procedure(bool on);
    void set_master_table_selection(bool on);

    // Every connect opens a new session from what the connection bar says. Connect calls
    // ConnectToTarvex, or with StoredProcedure on hands the new database object over by
    // PassConnectionForSP; Pass connection hands it over by PassConnection. A login that fails
    // leaves everything as it was (tree, ticks, query, rows and the earlier connection); a control
    // that fails leaves the studio disconnected: a fresh control with the same properties, no rows.
    // Connecting to another database than before clears the rows of the earlier one.
    void connect_control();
    // Browses an SQLite file: a private database of the studio's attaches it in place, and the
    // studio connects to it as its one user. The database made for an earlier file goes. False
    // when the file cannot be browsed (the message has told why).
    bool open_database_file(const QString& file);
    // Where private databases are made; the user's data folder by default.
    void set_data_folder(const QString& folder) { m_data_folder = folder; }
    // Removes what studios that ended without cleaning up left in the data folder.
    void sweep_stale_databases() const;
    void pass_connection();
    bool connected() const { return static_cast<bool>(m_database); }
    // Starts the query pane's text on the query runner's thread; its rows show as they come, its
    // error below the pane. The window stays live meanwhile: Cancel or Escape stop the query.
    void run_statement();
    void cancel_statement();
    QueryRunner& query_runner() const { return *m_runner; }
    // Finds any table or column by name in the dictionary and opens it: its columns, its
    // statement in the query pane, and a run. It is built when it is first shown or asked for.
    FindPane& find_pane();
    void new_form();
    void open_form(const QString& file);
    // Adds the form file extension to a name that has none.
    void save_form(const QString& file);
    // Whether the form's changes may be dropped: none unsaved, the user saved them or agreed.
    bool may_discard_form();
    bool form_changed() const;

    // The text of a pane by the member it shows ("GetSQLStatement", ...).
    QString pane_text(const QString& member) const;
    // The current query tab's text.
    QPlainTextEdit& query_pane() const { return *m_query; }
    QueryTabs& query_tabs() const { return *m_query_tabs; }
    const QueryHistory& history() const { return m_history; }
    // What stands above the query (why its tables stay a cross product) and below it (an error).
    QString query_note() const;
    QString query_error() const;
    const ResultModel& rows() const { return *m_rows; }
    QTableView& grid() const { return *m_grid; }
    // A form that calls the ticked procedure on the connected database; none (and the status says
    // why) when no procedure is ticked or it cannot be described.
    std::unique_ptr<CallForm> call_form();
    // The details of the table, view or user current in the tree.
    DetailsPane& details() const { return *m_details; }
    const MarkerLegend& legend() const { return *m_legend; }
    // Writes every row of the last query (fetching those not shown yet) to `file`, as its
    // extension says: .csv, .json or .sql (INSERT statements into a table named like the file).
    bool export_rows(const QString& file);
    QString status() const;
    // What stands beside the switches while a switch waits for the next connect ("" otherwise).
    QString switch_note() const;
    // Tells how long a load of the control has run, while it runs past LoadWatch::kShowAfter;
    // the watch sees the calls on the database the studio hands the control.
    QLabel& load_indicator() const { return *m_load_indicator; }
    LoadWatch& load_watch() const { return *m_load_watch; }

    // Shows only the loaded rows whose names hold `text` (any case), with the rows above them.
    void filter_tree(const QString& text);
    // A node's tooltip: a column's type and key, a table's qualified name.
    QString node_tooltip(const widgets::Node& node);
    // The context menu of a node's row: copy its name or qualified name, refresh a user or a
    // table, tick or untick all columns of a table.
    std::unique_ptr<QMenu> node_menu(const QModelIndex& index);
    // Reads a user's tables or a table's columns anew from the database, so that a table made
    // meanwhile shows: the control loads its tree afresh on the same connection, and what was open
    // and ticked stays so where it still is.
    void refresh_node(const QPersistentModelIndex& node);

private:
    struct Pane {
        QString member;
        std::function<Variant(Dispatch&)> query;
        QString title;
        // Whether the pane answers for procedures (StoredProcedure on) rather than tables.
        bool procedures = false;
        // What the pane shows; its text field exists once its tab has been shown.
        QString shown;
        QPlainTextEdit* text = nullptr;
    };
    enum class Handover { Own, Pass };
    struct Login {
        Ref<Dispatch> session;
        Ref<Dispatch> database;
    };
    struct Modes {
        bool stored_procedure = false;
        bool master_table = false;
        bool operator==(const Modes&) const = default;
    };

    void build_menu();
    QWidget* build_connection_bar();
    QWidget* build_tree_and_details();
    void show_details_of(const QModelIndex& index);
    void add_alias_offer();
    QCompleter& alias_completer();
    QWidget* build_panes();
    void show_pane(Pane& pane, QWidget& page);
    QWidget* build_query();
    QToolButton* build_history_button();
    QWidget* build_results();
    QLabel* build_load_indicator();
    void install(const std::function<Site&(Container&)>& place);
    void reset_control();
    void fit_control();
    void put_connection_properties();
    void connect_by(Handover handover);
    Login open_database() const;
    void connected_to(Login login, const char* member);
    void clear_rows();
    void add_run_controls(QHBoxLayout& buttons);
    void query_finished(bool more, const QString& error);
    void show_query_progress();
    void add_find_pane();
    void set_find_connection(QueryRunner::Opener open);
    void open_found(const PickedTable& table);
    // Where the query runner runs the next queries: the database this connection reaches.
    std::function<Ref<Dispatch>()> query_opener() const;
    // Reads every row of the last query into the grid, calling `progress` as rows come; false
    // (the error below the query) when they could not all be read.
    bool read_every_row(const std::function<void()>& progress);
    void save_form_as();
    void show_switch_note();
    Modes switch_modes() const;
    QString open_file_name(const QString& caption, const QString& filter);
    bool hand_over(const char* member, const Ref<Dispatch>& database, const String& user);
    QString spelled_user(const Ref<Dispatch>& database) const;
    void show_disconnected();
    bool on_private_database() const;
    QString connection_name() const;
    Ref<widgets::Node> root_node() const;
    void refresh_panes();
    void refresh_query();
    void show_load(std::chrono::nanoseconds elapsed);
    void show_error(const QString& text);
    void show_message(const QString& text);
    void attach_rows_to_grid();
    void copy_rows(QChar separator);
    void show_row_count();
    bool busy(const std::function<void()>& work);
    void update_title();
    QString column_details(const NodeName& column);
    void tick_all_columns(const QPersistentModelIndex& table, bool tick);
    void restore_tree(const TreeState& state);
    void tick_again(const TreeState::Table& table);
    QModelIndex index_at(const NodePath& path) const;
    void show_node_tooltip(const QHelpEvent& help);
    void restore_layout();
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Registry m_registry;
    std::unique_ptr<Container> m_container;
    Site* m_site = nullptr;
    QWidget* m_form = nullptr;
    std::unique_ptr<widgets::qt::TreeViewWidget> m_view;
    QLineEdit* m_filter = nullptr;
    QLineEdit* m_alias = nullptr;
    AliasSuggestions* m_alias_suggestions = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_stored_procedure = nullptr;
    QCheckBox* m_master_table = nullptr;
    QCheckBox* m_is_script = nullptr;
    QCheckBox* m_is_class = nullptr;
    QLabel* m_switch_note = nullptr;
    std::vector<Pane> m_panes;
    QLabel* m_query_note = nullptr;
    QueryTabs* m_query_tabs = nullptr;
    QPlainTextEdit* m_query = nullptr;
    QueryHistory m_history;
    QLabel* m_query_error = nullptr;
    // The last text built from the pick: a pane still holding it follows the pick.
    QString m_built_query;
    QueryRunner* m_runner = nullptr;
    FindPane* m_find = nullptr;
    QDockWidget* m_find_dock = nullptr;
    // The find pane reads through the connection the query runner was last given.
    QueryRunner::Opener m_find_opener;
    QPushButton* m_cancel = nullptr;
    QShortcut* m_cancel_key = nullptr;
    QTimer* m_query_clock = nullptr;
    // Whether the call under way is a run, not a fetch of more rows.
    bool m_query_starting = false;
    ResultModel* m_rows = nullptr;
    QSortFilterProxyModel* m_sorted_rows = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_row_count = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_load_indicator = nullptr;
    std::shared_ptr<LoadWatch> m_load_watch;
    MessageSink m_message_sink;
    Confirm m_confirm;
    QSplitter* m_main_splitter = nullptr;
    QSplitter* m_right_splitter = nullptr;
    QSplitter* m_left_splitter = nullptr;
    DetailsPane* m_details = nullptr;
    MarkerLegend* m_legend = nullptr;
    QString m_form_file;
    // Changes of a control the studio replaced by a fresh one (after a failed connect).
    bool m_carried_changes = false;
    Ref<Dispatch> m_session;
    Ref<Dispatch> m_database;
    // The control's connect method of the connection it stands on.
    const char* m_connect_member = nullptr;
    // "HALVO@tvxd" or the SQLite file's name, as it was when the connection was made.
    QString m_connected_as;
    Modes m_connected_modes;
    NodeCounts m_counts;
    // Column types and references read for tooltips, by owner, table and column.
    QHash<QString, QString> m_column_details;
    // An error of the action under way: the status keeps it when the action ends.
    std::optional<QString> m_action_error;
    // How many errors the status has shown: an action that saw none may sum itself up.
    int m_errors_shown = 0;
    QString m_data_folder;
    // The database made for the SQLite file opened last, if any.
    std::unique_ptr<PrivateDatabase> m_private;
};

}
