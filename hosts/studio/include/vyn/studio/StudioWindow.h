#pragma once

#include "tarvex/Server.h"
#include "vyn/framework/Container.h"
#include "vyn/vyntree/Interface.h"
#include "vyn/widgets/qt/TreeViewWidget.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStandardItemModel;
class QTableView;

namespace vyn::studio {

// The studio's main window: a form holding one VynTreeView on its left, a connection bar above
// it, and beside it panes that show what the control returns for the current pick, refreshed
// after every load, click and connect; the SQL statement can be run and its rows shown.
class StudioWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr std::string_view kControlProgId = vyntree::kProgId;
    static constexpr std::string_view kServerProgId = tarvex::kSessionProgId;

    using MessageSink = std::function<void(const QString& text)>;

    explicit StudioWindow(Registry registry = Registry(Registry::default_file()), QWidget* parent = nullptr);
    ~StudioWindow() override;

    Dispatch& control() const { return m_site->object(); }
    widgets::qt::TreeViewWidget& tree_view() const { return *m_view; }
    // Message boxes of the control (and the studio's own errors) go here; a dialog by default.
    void set_message_sink(MessageSink sink) { m_message_sink = std::move(sink); }

    void set_connection(const QString& alias, const QString& user, const QString& password);
    void set_stored_procedure(bool on);
    void set_master_table_selection(bool on);

    // Connect: ConnectToTarvex, or with StoredProcedure on, the studio's own database object
    // handed over by PassConnectionForSP.
    void connect_control();
    // Hands the studio's own database object over by PassConnection.
    void pass_connection();
    // Runs the SQL statement through the server and shows its rows.
    void run_statement();
    void new_form();
    void open_form(const QString& file);
    void save_form(const QString& file);

    // The text of a pane by the member it shows ("GetSQLStatement", ...).
    QString pane_text(const QString& member) const;
    const QStandardItemModel& rows() const { return *m_rows; }
    QString status() const;

private:
    struct Pane {
        QString member;
        std::function<Variant(Dispatch&)> query;
        QPlainTextEdit* text = nullptr;
    };

    void build_menu();
    QWidget* build_connection_bar();
    QWidget* build_panes();
    void install(const std::function<Site&(Container&)>& place);
    void fit_control();
    void put_connection_properties();
    Ref<Dispatch> database();
    void refresh_panes();
    void show_load(std::chrono::nanoseconds elapsed, qint64 nodes);
    void show_message(const QString& text);
    template<class Work>
    void busy(Work work);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Registry m_registry;
    std::unique_ptr<Container> m_container;
    Site* m_site = nullptr;
    QWidget* m_form = nullptr;
    std::unique_ptr<widgets::qt::TreeViewWidget> m_view;
    QLineEdit* m_alias = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_stored_procedure = nullptr;
    QCheckBox* m_master_table = nullptr;
    QCheckBox* m_is_script = nullptr;
    QCheckBox* m_is_class = nullptr;
    std::vector<Pane> m_panes;
    QStandardItemModel* m_rows = nullptr;
    QLabel* m_status = nullptr;
    MessageSink m_message_sink;
    Ref<Dispatch> m_session;
    Ref<Dispatch> m_database;
};

}
