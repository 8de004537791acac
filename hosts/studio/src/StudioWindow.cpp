#include "vyn/studio/StudioWindow.h"

#include "tarvex/Client.h"
#include "vyn/framework/FormFile.h"
#include "vyn/runtime/CreateObject.h"
#include "vyn/studio/CallForm.h"
#include "vyn/studio/DetailsPane.h"
#include "vyn/studio/Export.h"
#include "vyn/studio/FindPane.h"
#include "vyn/studio/ForeignKeys.h"
#include "vyn/studio/LoadWatch.h"
#include "vyn/studio/MarkerLegend.h"
#include "vyn/studio/QueryEditor.h"
#include "vyn/studio/QueryRunner.h"
#include "vyn/studio/QueryTabs.h"
#include "vyn/studio/RecentConnections.h"
#include "vyn/studio/ResultModel.h"
#include "vyn/studio/Statement.h"
#include "vyn/widgets/TreeViewHost.h"
#include "vyn/widgets/qt/Text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace vyn::studio {

namespace {

using widgets::qt::error_text;

String to_string(const QString& text)
{
    // Both string types hold UTF-16, so the code units are copied as they are; the length is
    // passed along, so a zero inside the text does not cut it short.
    return String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

QString shown(const Variant& value)
{
    // Null and empty are told apart: a null shows as a word, an empty value as no text.
    if (value.is_null())
        return QStringLiteral("Null");
    if (value.is_empty())
        return {};
    return to_qstring(value.to_string());
}

std::filesystem::path local_path(const QString& file)
{
    return QFile::encodeName(file).toStdString();
}

// A completer's popup takes the click that closes it: the button clicked beside it would then do
// nothing. This one closes the popup and hands the click on to what is under the pointer.
class ClickThrough final : public QObject {
public:
    explicit ClickThrough(QWidget& popup)
        : QObject(&popup)
        , m_popup(popup)
    {
        popup.installEventFilter(this);
    }

private:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const auto& press = static_cast<const QMouseEvent&>(*event);
        auto global = press.globalPosition().toPoint();
        if (m_popup.rect().contains(m_popup.mapFromGlobal(global)))
            return false;
        m_popup.hide();
        if (auto* target = QApplication::widgetAt(global)) {
            QMouseEvent again(QEvent::MouseButtonPress, target->mapFromGlobal(press.globalPosition()),
                press.globalPosition(), press.button(), press.buttons(), press.modifiers());
            QApplication::sendEvent(target, &again);
        }
        return true;
    }

    QWidget& m_popup;
};

// A splitter measures every part it has each time one is added, and asks them again on each of
// its passes (a group box measures its title each time). A part added empty and filled in place
// only asks its splitter to lay out again, later and once; and its layout keeps what the filling
// answered until that changes.
QVBoxLayout* add_empty_part(QSplitter& splitter)
{
    auto* part = new QWidget;
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter.addWidget(part);
    return layout;
}

QString milliseconds(std::chrono::nanoseconds elapsed)
{
    // One decimal: 1,234,567 ns reads as "1.2 ms".
    return QStringLiteral("%1 ms").arg(std::chrono::duration<double, std::milli>(elapsed).count(), 0, 'f', 1);
}

}

StudioWindow::StudioWindow(Registry registry, QWidget* parent)
    : QMainWindow(parent)
    , m_registry(std::move(registry))
    , m_data_folder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
{
    setWindowTitle(QStringLiteral("VynTree Studio"));
    m_message_sink
        = [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("VynTree Studio"), text); };
    m_confirm = [this](const QString& question) {
        auto answer = QMessageBox::warning(this, QStringLiteral("VynTree Studio"), question,
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        return answer == QMessageBox::Save   ? Unsaved::Save
            : answer == QMessageBox::Discard ? Unsaved::Discard
                                             : Unsaved::Cancel;
    };
    build_menu();
    add_find_pane();

    m_form = new QWidget;
    m_form->setMinimumSize(240, 200);
    m_form->installEventFilter(this);
    auto* splitter = m_main_splitter = new QSplitter(Qt::Horizontal);
    auto* left_layout = add_empty_part(*splitter);
    auto* right = m_right_splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    add_empty_part(*right)->addWidget(build_panes());
    add_empty_part(*right)->addWidget(build_query());
    add_empty_part(*right)->addWidget(build_results());
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 2);
    right->setStretchFactor(2, 4);
    m_filter = new QLineEdit;
    m_filter->setPlaceholderText(QStringLiteral("Filter the loaded names"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setObjectName(QStringLiteral("tree-filter"));
    m_filter->installEventFilter(this);
    QObject::connect(m_filter, &QLineEdit::textChanged, this, &StudioWindow::filter_tree);
    left_layout->addWidget(m_filter);
    left_layout->addWidget(build_tree_and_details(), 1);
    left_layout->addWidget(m_legend = new MarkerLegend);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(build_connection_bar());
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    m_status = new QLabel;
    statusBar()->addWidget(m_status, 1);
    statusBar()->addPermanentWidget(build_load_indicator());
    new_form();
    resize(1100, 720);
    restore_layout();
}

StudioWindow::~StudioWindow()
{
    m_runner->stop();
    m_load_watch->stop();
    // The view mirrors the control's tree: it goes before the control does.
    m_view.reset();
}

// Null and empty differ here: QString() keeps what the field holds, while an empty, non-null text
// clears it.
void StudioWindow::set_connection(const QString& alias, const QString& user, const QString& password)
{
    // A null text leaves that field as it is.
    for (auto [edit, text] :
        { std::pair { m_alias, &alias }, std::pair { m_user, &user }, std::pair { m_password, &password } })
        if (!text->isNull())
            edit->setText(*text);
}

void StudioWindow::set_stored_procedure(bool on)
{
    m_stored_procedure->setChecked(on);
}

void StudioWindow::set_master_table_selection(bool on)
{
    // When this changes the box, its toggled handler puts the property on the control at once.
    m_master_table->setChecked(on);
}

void StudioWindow::connect_control()
{
    connect_by(Handover::Own);
}

void StudioWindow::pass_connection()
{
    connect_by(Handover::Pass);
}

// A login is tried before anything changes, so that a wrong password loses nothing. The control
// keeps its old tree when it fails to connect and tells so only in a message: the root node it
// had before still standing afterwards is the sign.
void StudioWindow::connect_by(Handover handover)
{
    // The private database's alias, user and password are the studio's, not the form's: the
    // control gets its database handed over and its properties stay as they are.
    bool on_private = on_private_database();
    if (on_private)
        handover = Handover::Pass;
    Login login;
    if (!busy([&] { login = open_database(); })) {
        m_status->setText(m_database ? QStringLiteral("The login failed; still connected to %1.").arg(m_connected_as)
                                     : QStringLiteral("Not connected: the login failed."));
        return;
    }
    const char* member = m_stored_procedure->isChecked() && handover == Handover::Own ? "PassConnectionForSP"
        : handover == Handover::Pass                                                  ? "PassConnection"
                                                                                      : "ConnectToTarvex";
    bool control_failed = false;
    bool done = busy([&] {
        m_user->setText(spelled_user(login.database));
        if (!on_private)
            put_connection_properties();
        control_failed = !hand_over(member, login.database, to_string(m_user->text()));
    });
    if (!done || control_failed) {
        // The control has told its own failure in its message.
        show_disconnected();
        return;
    }
    connected_to(std::move(login), member);
}

void StudioWindow::connected_to(Login login, const char* member)
{
    auto earlier = std::exchange(m_connected_as, QStringLiteral("%1@%2").arg(m_user->text(), connection_name()));
    if (earlier != m_connected_as)
        clear_rows();
    m_connect_member = member;
    m_runner->set_connection(query_opener());
    set_find_connection(query_opener());
    m_query_tabs->set_connection(query_opener());
    m_session = std::move(login.session);
    m_database = std::move(login.database);
    m_connected_modes = switch_modes();
    m_details->set_database(m_database);
    if (!on_private_database()) {
        remember_connection({ m_alias->text(), m_user->text() });
        m_alias_suggestions->reload();
    }
    refresh_panes();
    show_switch_note();
    m_query_tabs->set_names(loaded_names(m_view->tree()));
    m_counts = count_nodes(m_view->tree());
    m_status->setText(QStringLiteral("Connected to %1 as %2: %3")
                          .arg(connection_name(), m_user->text(), describe_change({}, m_counts)));
}

// The control connects by `member` (ConnectToTarvex logs in itself, the others take the
// database); false when it kept its old tree.
bool StudioWindow::hand_over(const char* member, const Ref<Dispatch>& database, const String& user)
{
    // Taken before the call for the comparison below. A tree with no root before and one after
    // counts as connected; an empty tree afterwards, or the same root, does not.
    auto before = root_node();
    if (std::string_view(member) == "ConnectToTarvex")
        control().call(member);
    else
        control().call(member, Variant(watched(database, m_load_watch)), Variant(user));
    auto after = root_node();
    return after && after != before;
}

bool StudioWindow::open_database_file(const QString& file)
{
    std::unique_ptr<PrivateDatabase> made;
    try {
        made = std::make_unique<PrivateDatabase>(m_registry, local_path(m_data_folder), local_path(file));
    } catch (const std::exception& error) {
        // The error names the file itself.
        m_status->setText(QStringLiteral("Cannot open %1").arg(QFileInfo(file).fileName()));
        show_message(error_text(error));
        return false;
    }
    // The earlier database goes once the control has let go of it.
    std::swap(m_private, made);
    set_connection(QString::fromLatin1(PrivateDatabase::kAlias), QString::fromLatin1(PrivateDatabase::kUser), {});
    connect_control();
    return connected() && on_private_database();
}

void StudioWindow::sweep_stale_databases() const
{
    sweep_stale_private_databases(local_path(m_data_folder));
}

// The alias of the studio's private database names it only while that database lives.
bool StudioWindow::on_private_database() const
{
    return m_private && m_alias->text() == QLatin1String(PrivateDatabase::kAlias);
}

QString StudioWindow::connection_name() const
{
    // The alias is the same for each private database, so the file's name is shown instead:
    // orders.db for a file of that name in some folder.
    return on_private_database() ? QString::fromStdString(m_private->sqlite_file().filename().string())
                                 : m_alias->text();
}

// A new session each time, so that nothing of an earlier login is reused. The private database
// of an opened file is the studio's own: it opens it with no login.
StudioWindow::Login StudioWindow::open_database() const
{
    Login login;
    if (on_private_database()) {
        login.database = m_private->open();
        return login;
    }
    login.session = create_object(m_registry, kServerProgId);
    auto credentials = to_string(m_user->text() + QLatin1Char('/') + m_password->text());
    login.database = tarvex::client::Session(login.session).open_database(to_string(m_alias->text()), credentials);
    return login;
}

// The login takes a user name in any case; the control compares names exactly. It gets the name
// as the database spells it.
QString StudioWindow::spelled_user(const Ref<Dispatch>& database) const
{
    auto typed = m_user->text();
    auto users = tarvex::client::Database(database).create_dynaset(u"select username from all_users");
    // Taken once; it gives the value of whichever row the set stands on.
    auto name = users.field("USERNAME");
    QString folded;
    for (; !users.eof(); users.move_next()) {
        auto spelled = shown(name.value());
        // An exact match wins at once, even after a match in another case was found. Typed "halvo"
        // becomes "HALVO" when that is the one spelling listed, but stays "halvo" when both exist.
        // With no match the typed name goes on unchanged.
        if (spelled == typed)
            return typed;
        if (spelled.compare(typed, Qt::CaseInsensitive) == 0)
            folded = spelled;
    }
    return folded.isEmpty() ? typed : folded;
}

void StudioWindow::show_disconnected()
{
    try {
        reset_control();
    } catch (const std::exception& error) {
        show_message(error_text(error));
    }
    clear_rows();
    update_title();
    m_status->setText(QStringLiteral("Not connected: the control could not connect."));
}

void StudioWindow::clear_rows()
{
    m_runner->stop();
    m_rows->clear();
    show_row_count();
    m_query_error->clear();
}

void StudioWindow::new_form()
{
    busy([this] {
        install([](Container& container) -> Site& { return container.place(kControlProgId); });
        m_form_file.clear();
        clear_rows();
        // The studio's own fields start empty, whatever the control's defaults are.
        m_user->clear();
        m_password->clear();
    });
}

void StudioWindow::open_form(const QString& file)
{
    busy([this, &file] {
        auto controls = read_form(file.toStdString());
        auto found = std::find_if(controls.begin(), controls.end(),
            [](const FormControl& control) { return control.progid == kControlProgId; });
        if (found == controls.end())
            throw Error(errc::element_not_found, "the form holds no " + std::string(kControlProgId));
        install([&found, &file](Container& container) -> Site& {
            return load_form_control(container, *found, file.toStdString());
        });
        m_form_file = file;
        clear_rows();
        m_status->setText(QStringLiteral("Opened %1").arg(file));
    });
}

void StudioWindow::save_form(const QString& file)
{
    // A name without a suffix gets the form extension; "orders.txt" has one and is kept as typed.
    auto named = QFileInfo(file).suffix().isEmpty() ? file + QString::fromLatin1(kFormFileExtension) : file;
    busy([this, &named] {
        FormControl saved { std::string(kControlProgId), "Tree1", {} };
        // The state goes into the bag before the file is touched, so a control that fails to save
        // itself leaves the file alone.
        m_container->save(*m_site, saved.bag);
        write_form(named.toStdString(), std::span(&saved, 1));
        // The change marks go only after the file is written: if write_form() throws, the form
        // still counts as changed and closing still asks.
        m_site->set_saved();
        m_carried_changes = false;
        m_form_file = named;
        m_status->setText(QStringLiteral("Saved %1").arg(named));
    });
}

bool StudioWindow::form_changed() const
{
    // Two sources: the site reports changes since it was placed or saved, and m_carried_changes
    // keeps those made before reset_control() swapped in a fresh control with a clean site.
    return m_carried_changes || (m_site && m_site->dirty());
}

bool StudioWindow::may_discard_form()
{
    if (!form_changed())
        return true;
    switch (m_confirm(QStringLiteral("The form has changes that are not saved. Save them?"))) {
    case Unsaved::Save:
        save_form_as();
        return !form_changed();
    case Unsaved::Discard:
        return true;
    case Unsaved::Cancel:
        break;
    }
    return false;
}

void StudioWindow::save_form_as()
{
    auto forms = QStringLiteral("Forms (*%1);;All files (*)").arg(QString::fromLatin1(kFormFileExtension));
    auto start = m_form_file.isEmpty() ? QSettings().value(QStringLiteral("files/folder"), QDir::homePath()).toString()
                                       : m_form_file;
    auto name = QFileDialog::getSaveFileName(this, QStringLiteral("Save form"), start, forms);
    if (!name.isEmpty())
        save_form(name);
}

// File dialogs open where the user last took a file from, at first in the home folder.
QString StudioWindow::open_file_name(const QString& caption, const QString& filter)
{
    QSettings settings;
    auto folder = settings.value(QStringLiteral("files/folder"), QDir::homePath()).toString();
    auto name = QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (!name.isEmpty())
        settings.setValue(QStringLiteral("files/folder"), QFileInfo(name).absolutePath());
    return name;
}

QString StudioWindow::pane_text(const QString& member) const
{
    for (const auto& pane : m_panes)
        if (pane.member == member)
            return pane.shown;
    return {};
}

QString StudioWindow::query_note() const
{
    return m_query_note->text();
}

QString StudioWindow::query_error() const
{
    return m_query_error->text();
}

QString StudioWindow::status() const
{
    return m_status->text();
}

QString StudioWindow::switch_note() const
{
    return m_switch_note->isVisible() ? m_switch_note->text() : QString();
}

StudioWindow::Modes StudioWindow::switch_modes() const
{
    return { m_stored_procedure->isChecked(), m_master_table->isChecked() };
}

// The control takes its mode when it connects: a switch changed since waits for the next one.
void StudioWindow::show_switch_note()
{
    m_switch_note->setVisible(connected() && switch_modes() != m_connected_modes);
}

void StudioWindow::build_menu()
{
    auto forms = QStringLiteral("Forms (*%1);;All files (*)").arg(QString::fromLatin1(kFormFileExtension));
    auto* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] {
        if (may_discard_form())
            new_form();
    });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this, forms] {
        if (!may_discard_form())
            return;
        auto name = open_file_name(QStringLiteral("Open form"), forms);
        if (!name.isEmpty())
            open_form(name);
    });
    file->addAction(QStringLiteral("&Save..."), QKeySequence::Save, this, &StudioWindow::save_form_as);
    file->addAction(QStringLiteral("Open &database..."), this, [this] {
        auto name = open_file_name(QStringLiteral("Open SQLite database"),
            QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3 *.db3);;All files (*)"));
        if (!name.isEmpty())
            open_database_file(name);
    });
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    auto* procedures = menuBar()->addMenu(QStringLiteral("&Procedures"));
    procedures->addAction(QStringLiteral("&Call the ticked procedure..."), this, [this] {
        if (auto form = call_form()) {
            QDialog dialog(this);
            dialog.setWindowTitle(QStringLiteral("Call %1").arg(form->statement()));
            auto* layout = new QVBoxLayout(&dialog);
            layout->addWidget(form.release());
            dialog.resize(640, 360);
            dialog.exec();
        }
    });
}

std::unique_ptr<CallForm> StudioWindow::call_form()
{
    auto procedure = ticked_procedure(m_view->tree());
    if (!procedure || !m_database) {
        m_status->setText(QStringLiteral("Nothing to call: tick a procedure with Procedures on"));
        return nullptr;
    }
    try {
        return std::make_unique<CallForm>(m_database, *procedure);
    } catch (const std::exception& error) {
        m_status->setText(error_text(error));
        return nullptr;
    }
}

// The tree above, the details of the node under it below.
QWidget* StudioWindow::build_tree_and_details()
{
    m_details = new DetailsPane;
    QObject::connect(m_details, &DetailsPane::run_requested, this, [this](const QString& sql) {
        m_query->setPlainText(sql);
        run_statement();
    });
    auto* split = m_left_splitter = new QSplitter(Qt::Vertical);
    split->addWidget(m_form);
    split->addWidget(m_details);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    return split;
}

void StudioWindow::show_details_of(const QModelIndex& index)
{
    if (auto* node = index.isValid() ? m_view->tree_model().node(index) : nullptr)
        m_details->show_node(*node);
}

QWidget* StudioWindow::build_connection_bar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_alias = new QLineEdit(QStringLiteral("tvxd"));
    m_alias->setObjectName(QStringLiteral("alias"));
    add_alias_offer();
    m_user = new QLineEdit;
    m_user->setObjectName(QStringLiteral("user"));
    m_user->setPlaceholderText(QStringLiteral("user name"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    // Narrowing the window leaves each field room for a name.
    for (auto* edit : { m_alias, m_user, m_password })
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12);
    m_stored_procedure = new QCheckBox(QStringLiteral("Procedures"));
    m_stored_procedure->setToolTip(
        QStringLiteral("StoredProcedure: browse packages and procedures instead of tables (applies when connecting)"));
    m_master_table = new QCheckBox(QStringLiteral("One master table"));
    m_master_table->setToolTip(
        QStringLiteral("MasterTableSelection: ticking a column of another table unticks the first one"));
    m_switch_note = new QLabel(QStringLiteral("Connect again to apply"));
    m_switch_note->setObjectName(QStringLiteral("switch-note"));
    m_switch_note->setStyleSheet(QStringLiteral("color: #8a5a00"));
    m_switch_note->hide();
    auto* connect = new QPushButton(QStringLiteral("Connect"));
    auto* pass = new QPushButton(QStringLiteral("Pass connection"));
    for (auto [label, edit] :
        { std::pair { "Alias", m_alias }, std::pair { "User", m_user }, std::pair { "Password", m_password } }) {
        layout->addWidget(new QLabel(QString::fromLatin1(label)));
        layout->addWidget(edit);
    }
    layout->addWidget(m_stored_procedure);
    layout->addWidget(m_master_table);
    layout->addWidget(m_switch_note);
    layout->addWidget(connect);
    layout->addWidget(pass);
    QObject::connect(connect, &QPushButton::clicked, this, [this] { connect_control(); });
    QObject::connect(pass, &QPushButton::clicked, this, [this] { pass_connection(); });
    QObject::connect(m_password, &QLineEdit::returnPressed, this, [this] { connect_control(); });
    QObject::connect(m_master_table, &QCheckBox::toggled, this, [this](bool on) {
        busy([this, on] { control().put("MasterTableSelection", Variant::boolean(on)); });
        show_switch_note();
    });
    QObject::connect(m_stored_procedure, &QCheckBox::toggled, this, [this] { show_switch_note(); });
    return bar;
}

// The alias field offers the aliases of the alias file and the recent connections, typed or from
// its arrow. Its completer is made when the field is first used (a key, the arrow): making one
// costs a good part of what the whole field does.
void StudioWindow::add_alias_offer()
{
    m_alias_suggestions = new AliasSuggestions(this);
    m_alias->installEventFilter(this);
    auto* offer = m_alias->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    offer->setToolTip(QStringLiteral("Aliases and recent connections"));
    QObject::connect(offer, &QAction::triggered, this, [this] {
        auto& completer = alias_completer();
        completer.setCompletionPrefix({});
        completer.complete();
    });
}

// Picking a recent connection puts its user in too.
QCompleter& StudioWindow::alias_completer()
{
    if (auto* made = m_alias->completer())
        return *made;
    auto* completer = new QCompleter(m_alias_suggestions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    new ClickThrough(*completer->popup());
    QObject::connect(
        completer, qOverload<const QModelIndex&>(&QCompleter::activated), this, [this](const QModelIndex& row) {
            if (auto user = row.data(Qt::UserRole).toString(); !user.isEmpty())
                m_user->setText(user);
        });
    m_alias->setCompleter(completer);
    return *completer;
}

QWidget* StudioWindow::build_panes()
{
    auto list = [](const char* member) {
        return [member](Dispatch& control) { return control.call(member, Variant(String(u"."))); };
    };
    auto plain = [](const char* member) { return [member](Dispatch& control) { return control.call(member); }; };
    m_is_script = new QCheckBox(QStringLiteral("As a script"));
    m_is_script->setToolTip(QStringLiteral("isScript"));
    m_is_class = new QCheckBox(QStringLiteral("As a class"));
    m_is_class->setToolTip(QStringLiteral("isClass"));
    m_panes = {
        { QStringLiteral("GetSQLStatement"), plain("GetSQLStatement"), QStringLiteral("SQL") },
        { QStringLiteral("GetSelectedColumns"), list("GetSelectedColumns"), QStringLiteral("Columns") },
        { QStringLiteral("GetSelectedTables"), list("GetSelectedTables"), QStringLiteral("Tables") },
        { QStringLiteral("GetSelectedTablesColumns"), list("GetSelectedTablesColumns"),
            QStringLiteral("Tables.columns") },
        { QStringLiteral("GetSPCode"),
            [this](Dispatch& control) {
                return control.call(
                    "GetSPCode", Variant::boolean(m_is_script->isChecked()), Variant::boolean(m_is_class->isChecked()));
            },
            QStringLiteral("Calling code"), true },
        { QStringLiteral("GetSPHeader"), plain("GetSPHeader"), QStringLiteral("Header"), true },
        { QStringLiteral("GetInOut"), plain("GetInOut"), QStringLiteral("Arguments"), true },
    };

    auto* tabs = new QTabWidget;
    tabs->setDocumentMode(true);
    for (auto& pane : m_panes) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(2, 2, 2, 2);
        if (pane.member == QStringLiteral("GetSPCode")) {
            auto* flags = new QHBoxLayout;
            flags->addWidget(m_is_script);
            flags->addWidget(m_is_class);
            flags->addStretch();
            layout->addLayout(flags);
        }
        tabs->setTabToolTip(tabs->addTab(page, pane.title), pane.member);
    }
    // A pane's text field is made when its tab is first shown: a window starts with one.
    QObject::connect(tabs, &QTabWidget::currentChanged, this, [this, tabs](int tab) {
        if (tab >= 0)
            show_pane(m_panes[static_cast<std::size_t>(tab)], *tabs->widget(tab));
    });
    show_pane(m_panes.front(), *tabs->widget(0));
    for (auto* flag : { m_is_script, m_is_class })
        QObject::connect(flag, &QCheckBox::toggled, this, [this] { refresh_panes(); });
    return tabs;
}

void StudioWindow::show_pane(Pane& pane, QWidget& page)
{
    if (pane.text)
        return;
    pane.text = new QPlainTextEdit;
    pane.text->setReadOnly(true);
    pane.text->setObjectName(pane.member);
    pane.text->setPlaceholderText(pane.procedures
            ? QStringLiteral("Empty: tick a procedure with Procedures on (connect again after switching)")
            : QStringLiteral("Empty: tick tables or columns with Procedures off"));
    pane.text->setPlainText(pane.shown);
    page.layout()->addWidget(pane.text);
}

QWidget* StudioWindow::build_query()
{
    auto* box = new QGroupBox(QStringLiteral("Query (Ctrl+Enter or F5 runs it)"));
    auto* layout = new QVBoxLayout(box);
    m_query_note = new QLabel;
    m_query_note->setWordWrap(true);
    m_query_note->setStyleSheet(QStringLiteral("color: #8a5a00"));
    m_query_tabs = new QueryTabs;
    m_query = &m_query_tabs->current();
    QObject::connect(
        m_query_tabs, &QueryTabs::current_changed, this, [this](QueryEditor& editor) { m_query = &editor; });
    m_query_error = new QLabel;
    m_query_error->setWordWrap(true);
    m_query_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_query_error->setStyleSheet(QStringLiteral("color: #b00020"));
    auto* run = new QPushButton(QStringLiteral("Run"));
    auto* rebuild = new QPushButton(QStringLiteral("From the pick"));
    rebuild->setToolTip(QStringLiteral("Replace the query with the statement built from the ticked columns"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run);
    add_run_controls(*buttons);
    buttons->addWidget(rebuild);
    buttons->addWidget(build_history_button());
    buttons->addWidget(m_query_error, 1);
    layout->addWidget(m_query_note);
    layout->addWidget(m_query_tabs, 1);
    layout->addLayout(buttons);
    QObject::connect(run, &QPushButton::clicked, this, [this] { run_statement(); });
    QObject::connect(rebuild, &QPushButton::clicked, this, [this] {
        m_built_query.clear();
        m_query->clear();
        refresh_query();
    });
    for (auto keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_F5) }) {
        auto* shortcut = new QShortcut(keys, this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { run_statement(); });
    }
    return box;
}

// The statements that ran, newest first: one chosen goes into the current query tab.
QToolButton* StudioWindow::build_history_button()
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("history"));
    button->setText(QStringLiteral("History"));
    button->setToolTip(QStringLiteral("Statements that ran, kept between runs (never one with a password)"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const auto& statement : m_history.statements()) {
            auto label = statement.simplified();
            menu->addAction(label.size() > 80 ? label.left(77) + QStringLiteral("...") : label, this,
                [this, statement] { m_query->setPlainText(statement); });
        }
        if (menu->isEmpty())
            menu->addAction(QStringLiteral("Nothing has run yet"))->setEnabled(false);
    });
    return button;
}

QWidget* StudioWindow::build_results()
{
    m_sorted_rows = new QSortFilterProxyModel(this);
    m_sorted_rows->setSortRole(Qt::EditRole);
    m_grid = new QTableView;
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->installEventFilter(this);
    m_row_count = new QLabel;
    auto* fetch = new QPushButton(QStringLiteral("Fetch more"));
    auto* csv = new QPushButton(QStringLiteral("Copy as CSV"));
    auto* tsv = new QPushButton(QStringLiteral("Copy as TSV"));
    auto* save = new QPushButton(QStringLiteral("Export..."));
    save->setObjectName(QStringLiteral("export"));
    save->setToolTip(QStringLiteral("Write every row to a CSV, JSON or SQL file"));
    fetch->setObjectName(QStringLiteral("fetch-more"));
    csv->setObjectName(QStringLiteral("copy-csv"));
    tsv->setObjectName(QStringLiteral("copy-tsv"));
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_row_count, 1);
    tools->addWidget(fetch);
    tools->addWidget(csv);
    tools->addWidget(tsv);
    tools->addWidget(save);
    auto* results = new QGroupBox(QStringLiteral("Rows"));
    auto* layout = new QVBoxLayout(results);
    layout->addLayout(tools);
    layout->addWidget(m_grid, 1);
    QObject::connect(fetch, &QPushButton::clicked, this, [this] { m_rows->fetchMore(); });
    QObject::connect(m_rows, &QAbstractItemModel::rowsInserted, this, [this, fetch] {
        show_row_count();
        fetch->setEnabled(m_rows->canFetchMore());
    });
    QObject::connect(m_rows, &QAbstractItemModel::modelReset, this, [fetch] { fetch->setEnabled(false); });
    QObject::connect(
        m_runner, &QueryRunner::finished, fetch, [this, fetch] { fetch->setEnabled(m_rows->canFetchMore()); });
    QObject::connect(csv, &QPushButton::clicked, this, [this] { copy_rows(QLatin1Char(',')); });
    QObject::connect(tsv, &QPushButton::clicked, this, [this] { copy_rows(QLatin1Char('\t')); });
    QObject::connect(save, &QPushButton::clicked, this, [this] {
        QSettings settings;
        auto name = QFileDialog::getSaveFileName(this, QStringLiteral("Export the rows"),
            settings.value(QStringLiteral("files/folder"), QDir::homePath()).toString(),
            QStringLiteral("CSV (*.csv);;JSON (*.json);;SQL INSERT statements (*.sql)"));
        if (!name.isEmpty())
            export_rows(name);
    });
    fetch->setEnabled(false);
    show_row_count();
    return results;
}

// The grid takes its rows when a query first runs: hooking a view to its models costs about as
// much as the rest of the rows' box, and until then there is nothing to show.
void StudioWindow::attach_rows_to_grid()
{
    if (m_grid->model() == m_sorted_rows)
        return;
    m_sorted_rows->setSourceModel(m_rows);
    m_grid->setModel(m_sorted_rows);
    m_grid->setSortingEnabled(true);
    m_grid->sortByColumn(-1, Qt::AscendingOrder);
}

void StudioWindow::copy_rows(QChar separator)
{
    attach_rows_to_grid();
    auto text = delimited_text(*m_sorted_rows, m_grid->selectionModel()->selectedIndexes(), separator);
    QGuiApplication::clipboard()->setText(text);
    m_status->setText(QStringLiteral("Copied %1 lines as %2")
                          .arg(text.count(QLatin1Char('\n')))
                          .arg(separator == QLatin1Char(',') ? QStringLiteral("CSV") : QStringLiteral("TSV")));
}

bool StudioWindow::export_rows(const QString& file)
{
    if (m_runner->running()) {
        m_status->setText(QStringLiteral("A query runs: export when it has stopped"));
        return false;
    }
    if (m_rows->columnCount() == 0) {
        m_status->setText(QStringLiteral("No rows to export: run a query first"));
        return false;
    }
    auto tell = [this](const QString& text) {
        m_status->setText(text);
        m_status->repaint();
    };
    if (!read_every_row([&] { tell(QStringLiteral("Exporting: read %1 rows").arg(m_rows->rowCount())); })) {
        m_status->setText(QStringLiteral("Cannot export: %1").arg(m_query_error->text()));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto text = exported_text(*m_sorted_rows, export_format_of(file), QFileInfo(file).completeBaseName(),
        [&](int rows) { tell(QStringLiteral("Exporting: wrote %1 of %2 rows").arg(rows).arg(m_rows->total())); });
    QSaveFile saved(file);
    auto bytes = text.toUtf8();
    bool done = saved.open(QIODevice::WriteOnly) && saved.write(bytes) == bytes.size() && saved.commit();
    QApplication::restoreOverrideCursor();
    if (!done) {
        m_status->setText(QStringLiteral("Cannot export to %1").arg(QFileInfo(file).fileName()));
        show_message(QStringLiteral("Cannot write %1: %2").arg(file, saved.errorString()));
        return false;
    }
    m_status->setText(QStringLiteral("Exported %1 to %2").arg(m_row_count->text(), file));
    return true;
}

void StudioWindow::show_row_count()
{
    auto shown_rows = m_rows->rowCount();
    if (m_rows->columnCount() == 0)
        m_row_count->setText(QStringLiteral("No rows yet"));
    else if (m_rows->complete())
        m_row_count->setText(shown_rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(shown_rows));
    else if (m_runner->running())
        m_row_count->setText(QStringLiteral("%1 rows so far").arg(shown_rows));
    else
        m_row_count->setText(QStringLiteral("%1 rows shown; more to fetch").arg(shown_rows));
}

void StudioWindow::install(const std::function<Site&(Container&)>& place)
{
    auto container = std::make_unique<Container>(m_registry);
    container->set_message_handler([this](StringView text) { show_message(to_qstring(text)); });
    container->set_error_handler([this](const std::exception& error) { show_error(error_text(error)); });
    auto& site = place(*container);
    auto* host = interface_cast<widgets::TreeViewHost>(&site.object());
    if (!host)
        throw Error(errc::interface_not_supported, "the control shows no tree view");
    auto& tree = host->tree_view();
    widgets::qt::show_errors(tree, [this](const QString& message) { show_error(message); });

    m_view.reset();
    m_container = std::move(container);
    m_site = &site;
    m_carried_changes = false;
    m_runner->set_connection({});
    set_find_connection({});
    m_query_tabs->set_connection({});
    m_session = nullptr;
    m_database = nullptr;
    m_connected_as.clear();
    m_view = std::make_unique<widgets::qt::TreeViewWidget>(tree, m_form);
    m_view->set_placeholder_text(QStringLiteral("Not connected: Connect or Pass connection shows the catalog here"));
    m_view->show();
    QObject::connect(m_view.get(), &widgets::qt::TreeViewWidget::load_finished, this,
        [this](std::chrono::nanoseconds elapsed, qint64) { show_load(elapsed); });
    QObject::connect(m_view.get(), &widgets::qt::TreeViewWidget::action_failed, this, &StudioWindow::show_error);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_view.get(), &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (auto menu = node_menu(m_view->indexAt(position)))
            menu->exec(m_view->viewport()->mapToGlobal(position));
    });
    m_view->viewport()->installEventFilter(this);
    m_details->set_database(nullptr);
    m_legend->show_images(m_view->tree_model());
    QObject::connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { show_details_of(current); });
    // The tree comes right after its filter in the Tab order.
    QWidget::setTabOrder(m_filter, m_view.get());
    m_column_details.clear();
    m_user->setText(shown(control().get("UserName")));
    m_alias->setText(shown(control().get("DatabaseAlias")));
    m_stored_procedure->setChecked(control().get("StoredProcedure").to_bool());
    {
        QSignalBlocker quiet(m_master_table);
        m_master_table->setChecked(control().get("MasterTableSelection").to_bool());
    }
    m_counts = {};
    fit_control();
    refresh_panes();
}

// A fresh control with the properties of the one on the form: an empty tree, nothing connected.
void StudioWindow::reset_control()
{
    MemoryPropertyBag bag;
    m_container->save(*m_site, bag);
    // install() overwrites both fields from the control's properties, which can lag behind what
    // the user typed, and clears the change flag; all three are read before it and put back after
    // it. The password field needs no such care, as install() does not touch it.
    auto alias = m_alias->text();
    auto user = m_user->text();
    auto changed = form_changed();
    install([&bag](Container& container) -> Site& { return container.load(kControlProgId, bag); });
    m_carried_changes = changed;
    m_alias->setText(alias);
    m_user->setText(user);
}

// The control fills the form: its extent follows the form's size, and the control sizes its tree.
void StudioWindow::fit_control()
{
    // The form can be resized while the window is still being built, before there is a control or
    // a view.
    if (!m_site || !m_view)
        return;
    // Extents are in twips: at 15 twips per pixel, a form 240 pixels wide gives 3600.
    auto twips = m_view->twips_per_pixel();
    m_site->set_extent(
        Extent { static_cast<float>(m_form->width() * twips), static_cast<float>(m_form->height() * twips) });
}

// Only what differs is put, so that connecting with the form's own values changes nothing of it.
void StudioWindow::put_connection_properties()
{
    const std::pair<const char*, Variant> properties[] = {
        { "DatabaseAlias", Variant(to_string(m_alias->text())) },
        { "UserName", Variant(to_string(m_user->text())) },
        { "Password", Variant(to_string(m_password->text())) },
        { "StoredProcedure", Variant::boolean(m_stored_procedure->isChecked()) },
        { "MasterTableSelection", Variant::boolean(m_master_table->isChecked()) },
    };
    for (const auto& [name, value] : properties)
        if (!(control().get(name) == value))
            control().put(name, value);
}

Ref<widgets::Node> StudioWindow::root_node() const
{
    const auto& nodes = m_view->tree().nodes();
    // An empty tree gives an empty reference, which hand_over() reads as not connected.
    return nodes.top_level_count() > 0 ? nodes.top_level(0) : Ref<widgets::Node>();
}

void StudioWindow::refresh_panes()
{
    for (auto& pane : m_panes) {
        QString text;
        try {
            text = shown(pane.query(control()));
        } catch (const std::exception& error) {
            text = error_text(error);
        }
        if (text == pane.shown)
            continue;
        pane.shown = text;
        if (pane.text)
            pane.text->setPlainText(text);
    }
    refresh_query();
    update_title();
}

// "VynTree Studio - orders.vfm - HALVO@tvxd", with the mark of unsaved changes.
void StudioWindow::update_title()
{
    auto form = m_form_file.isEmpty() ? QStringLiteral("untitled") : QFileInfo(m_form_file).fileName();
    auto connection = m_database ? m_connected_as : QStringLiteral("not connected");
    setWindowTitle(QStringLiteral("VynTree Studio - %1[*] - %2").arg(form, connection));
    setWindowModified(form_changed());
}

// The window's size and place and the splitters' sizes, as the user left them.
void StudioWindow::restore_layout()
{
    QSettings settings;
    restoreGeometry(settings.value(QStringLiteral("window/geometry")).toByteArray());
    // A size kept at another scale factor or on a larger screen is cut to this screen.
    if (auto* screen = this->screen()) {
        auto room = screen->availableGeometry().size();
        if (width() > room.width() || height() > room.height())
            resize(size().boundedTo(room));
    }
    m_main_splitter->restoreState(settings.value(QStringLiteral("window/main-splitter")).toByteArray());
    m_right_splitter->restoreState(settings.value(QStringLiteral("window/right-splitter")).toByteArray());
    m_left_splitter->restoreState(settings.value(QStringLiteral("window/left-splitter")).toByteArray());
}

void StudioWindow::closeEvent(QCloseEvent* event)
{
    if (!may_discard_form()) {
        event->ignore();
        return;
    }
    QSettings settings;
    // The settings file is written (and synced to disk) only when the layout has changed.
    auto keep = [&settings](const QString& key, const QByteArray& value) {
        if (settings.value(key).toByteArray() != value)
            settings.setValue(key, value);
    };
    keep(QStringLiteral("window/geometry"), saveGeometry());
    keep(QStringLiteral("window/main-splitter"), m_main_splitter->saveState());
    keep(QStringLiteral("window/right-splitter"), m_right_splitter->saveState());
    keep(QStringLiteral("window/left-splitter"), m_left_splitter->saveState());
    event->accept();
}

// The query follows the pick while the user has not edited it.
void StudioWindow::refresh_query()
{
    // Both texts start out empty, so the first pick is followed. Once the user edits the text they
    // differ, and it stays until the rebuild button clears both.
    if (m_query->toPlainText() != m_built_query)
        return;
    auto pick = picked_tables(m_view->tree());
    std::vector<ForeignKeyLink> links;
    QString unread;
    try {
        if (m_database)
            links = foreign_key_links(m_database, pick);
    } catch (const std::exception& error) {
        // The statement is still built, only without links: two or more tables become a cross
        // product, and the note begins with the reason.
        unread = QStringLiteral("The foreign keys could not be read (%1). ").arg(error_text(error));
    }
    auto statement = build_statement(pick, links);
    statement.note.prepend(unread);
    // Remembered together with the editor's text; the comparison at the top of the next refresh
    // depends on the two being equal.
    m_built_query = statement.text;
    m_query->setPlainText(statement.text);
    m_query_note->setText(statement.note);
    m_query_note->setVisible(!statement.note.isEmpty());
}

void StudioWindow::show_load(std::chrono::nanoseconds elapsed)
{
    refresh_panes();
    m_query_tabs->set_names(loaded_names(m_view->tree()));
    if (!m_filter->text().isEmpty())
        filter_tree(m_filter->text());
    auto counts = count_nodes(m_view->tree());
    auto change = describe_change(m_counts, counts);
    m_counts = counts;
    auto text = QStringLiteral("%1 (%2)").arg(change, milliseconds(elapsed));
    if (m_action_error)
        text = *std::exchange(m_action_error, std::nullopt) + QStringLiteral(". ") + text;
    m_status->setText(text);
}

// The control's loads run on this thread, so no timer fires during one: the database calls it
// makes are where the studio looks at the time, and the indicator is painted there and then,
// without running the event loop (no user action, timer or other event can reach the control
// mid-load). The first return to the event loop ends the load.
QLabel* StudioWindow::build_load_indicator()
{
    m_load_indicator = new QLabel;
    m_load_indicator->setObjectName(QStringLiteral("load-indicator"));
    // A fixed width: showing it moves nothing, so no layout pass is needed before painting.
    m_load_indicator->setFixedWidth(
        m_load_indicator->fontMetrics().horizontalAdvance(QStringLiteral("Loading... 000.0 s  ")));
    // The first callback queues the end of the display with a zero timer, which can fire only when
    // the load has returned to the event loop. The second gets the elapsed time and shows it.
    m_load_watch = std::make_shared<LoadWatch>(
        [this] {
            QTimer::singleShot(0, this, [this] {
                m_load_watch->reset();
                m_load_indicator->clear();
            });
        },
        [this](LoadWatch::Clock::duration elapsed) {
            m_load_indicator->setText(
                QStringLiteral("Loading... %1 s").arg(std::chrono::duration<double>(elapsed).count(), 0, 'f', 1));
            // repaint() draws at once; update() would wait for the event loop, which does not run
            // during a load.
            m_load_indicator->repaint();
        });
    return m_load_indicator;
}

void StudioWindow::show_error(const QString& text)
{
    // refresh_node() compares this count before and after it replays the tree, and leaves the
    // status alone when an error came in between. The kept text is for show_load(), which puts it
    // in front of its own report.
    ++m_errors_shown;
    m_action_error = text;
    m_status->setText(text);
}

void StudioWindow::show_message(const QString& text)
{
    // Without a sink the message is dropped.
    if (m_message_sink)
        m_message_sink(text);
}

// Work on the form is synchronous: the wait cursor is painted once while user input waits, and
// a failure is shown instead of escaping the event loop.
bool StudioWindow::busy(const std::function<void()>& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the cursor be painted, but holds back clicks and keys, so that the user cannot start a
    // second action before this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bool done = true;
    try {
        work();
    } catch (const std::exception& error) {
        done = false;
        m_status->setText(error_text(error));
        show_message(error_text(error));
    }
    QApplication::restoreOverrideCursor();
    // There is no site when the very first control could not be placed, and the panes have nothing
    // to ask then.
    if (m_site)
        refresh_panes();
    return done;
}

namespace {

// Shows the rows below `parent` that match or have a match below them; true when any shows.
bool show_matching_rows(QTreeView& view, const QModelIndex& parent, const QString& text)
{
    bool any = false;
    auto* model = view.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        auto index = model->index(row, 0, parent);
        // Visited before the row's own text is looked at, so that the rows below are updated even
        // when this one matches. With the filter "ord", the user HALVO stays visible because of
        // its table ORDERS, while the columns of ORDERS without "ord" in their names are hidden.
        bool below = show_matching_rows(view, index, text);
        bool shown = below || text.isEmpty() || index.data().toString().contains(text, Qt::CaseInsensitive);
        view.setRowHidden(row, parent, !shown);
        any = any || shown;
    }
    return any;
}

}

void StudioWindow::filter_tree(const QString& text)
{
    // Blanks around the filter do not count; an empty filter matches each row and so shows the
    // loaded tree again.
    if (m_view)
        show_matching_rows(*m_view, {}, text.trimmed());
}

// A column's type and what it refers to, read once for its tooltip.
QString StudioWindow::column_details(const NodeName& column)
{
    auto key = QStringList { column.owner, column.table, column.name }.join(QChar(0));
    if (auto found = m_column_details.constFind(key); found != m_column_details.constEnd())
        return *found;
    QStringList details;
    try {
        if (m_database) {
            auto rows = tarvex::client::Database(m_database)
                            .create_dynaset(u"select data_type from all_tab_columns"
                                            u" where owner = :1 and table_name = :2 and column_name = :3",
                                to_string(column.owner), to_string(column.table), to_string(column.name));
            if (!rows.eof())
                details << shown(rows.field_at(0).value());
            for (const auto& target : column_references(m_database, column.owner, column.table, column.name))
                details << QStringLiteral("references %1").arg(target);
        }
    } catch (const std::exception&) {
        // What cannot be read leaves the tooltip without it.
    }
    auto text = details.join(QStringLiteral(", "));
    m_column_details.insert(key, text);
    return text;
}

QString StudioWindow::node_tooltip(const widgets::Node& node)
{
    auto name = name_of(node);
    QStringList parts;
    if (name.kind == NodeName::Kind::Column) {
        auto details = column_details(name);
        parts << (details.isEmpty() ? name.name : QStringLiteral("%1: %2").arg(name.name, details));
        if (!name.marker.isEmpty())
            parts << name.marker;
    } else if (name.kind == NodeName::Kind::Table) {
        parts << qualified_name(name);
    }
    if (!parts.isEmpty() && name.other_owner)
        parts << QStringLiteral("another owner's");
    return parts.join(QStringLiteral(", "));
}

void StudioWindow::show_node_tooltip(const QHelpEvent& help)
{
    // The position is relative to the viewport, as indexAt() expects, because the event was caught
    // there.
    auto index = m_view->indexAt(help.pos());
    auto* node = index.isValid() ? m_view->tree_model().node(index) : nullptr;
    auto text = node ? node_tooltip(*node) : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help.globalPos(), text, m_view->viewport());
}

std::unique_ptr<QMenu> StudioWindow::node_menu(const QModelIndex& index)
{
    auto* node = index.isValid() ? m_view->tree_model().node(index) : nullptr;
    if (!node)
        return nullptr;
    auto name = name_of(*node);
    auto menu = std::make_unique<QMenu>();
    // The returned action keeps its own copy of the text, since the name read here is gone by the
    // time the user chooses an entry.
    auto copy = [](const QString& text) { return [text] { QGuiApplication::clipboard()->setText(text); }; };
    menu->addAction(QStringLiteral("Copy name"), copy(name.name));
    if (name.kind != NodeName::Kind::Other)
        menu->addAction(QStringLiteral("Copy qualified name"), copy(qualified_name(name)));
    if (name.kind == NodeName::Kind::User || name.kind == NodeName::Kind::Table) {
        // A persistent index follows its row when others are added or removed, and turns invalid
        // when the row itself goes; refresh_node() checks for that.
        QPersistentModelIndex refreshed(index);
        menu->addAction(QStringLiteral("Refresh"), this, [this, refreshed] { refresh_node(refreshed); });
    }
    if (name.kind == NodeName::Kind::Table) {
        QPersistentModelIndex table(index);
        menu->addSeparator();
        menu->addAction(QStringLiteral("Tick all columns"), this, [this, table] { tick_all_columns(table, true); });
        menu->addAction(QStringLiteral("Untick all columns"), this, [this, table] { tick_all_columns(table, false); });
    }
    return menu;
}

// Through the control's own clicks: a click on a table ticks or unticks it with every column.
void StudioWindow::tick_all_columns(const QPersistentModelIndex& table, bool tick)
{
    auto* node = table.isValid() ? m_view->tree_model().node(table) : nullptr;
    if (!node)
        return;
    // A click toggles, so a table that is ticked in part needs two: this one unticks it, the next
    // ticks it with its columns. A table that is already full gets no click for ticking and this
    // one for unticking; an unticked table gets only the second, and only for ticking.
    if (is_ticked_table(*node) && (!tick || has_unticked_columns(*node)))
        m_view->click(table);
    // Checked again, because the click above runs the control's own code, which may change the
    // tree.
    if (tick && table.isValid() && !is_ticked_table(*node))
        m_view->click(table);
}

bool StudioWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::ToolTip) {
        show_node_tooltip(static_cast<const QHelpEvent&>(*event));
        return true;
    }
    if (watched == m_form && event->type() == QEvent::Resize)
        fit_control();
    // Before the field itself sees what is typed, so that it finds its completer. (Not on focus:
    // the field has it as soon as the window shows.)
    if (watched == m_alias && (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod))
        alias_completer();
    if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (watched == m_filter && key.key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
            m_filter->clear();
            return true;
        }
        if (watched == m_grid && key.matches(QKeySequence::Copy)) {
            copy_rows(QLatin1Char('\t'));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}
