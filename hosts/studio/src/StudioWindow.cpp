#include "vyn/studio/StudioWindow.h"

#include "tarvex/Client.h"
#include "vyn/framework/FormFile.h"
#include "vyn/runtime/CreateObject.h"
#include "vyn/widgets/TreeViewHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace vyn::studio {

namespace {

constexpr int kMaxRowsShown = 10000;

QString to_qstring(StringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

String to_string(const QString& text)
{
    return String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

QString shown(const Variant& value)
{
    if (value.is_null())
        return QStringLiteral("Null");
    if (value.is_empty())
        return {};
    return to_qstring(value.to_string());
}

QString error_text(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Error*>(&error))
        return QStringLiteral("Error %1: %2")
            .arg(failure->number())
            .arg(QString::fromStdString(failure->description()));
    return QStringLiteral("Error: %1").arg(QString::fromUtf8(error.what()));
}

}

StudioWindow::StudioWindow(Registry registry, QWidget* parent)
    : QMainWindow(parent)
    , m_registry(std::move(registry))
{
    setWindowTitle(QStringLiteral("VynTree Studio"));
    m_message_sink = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    build_menu();

    m_form = new QWidget;
    m_form->setMinimumSize(240, 200);
    m_form->installEventFilter(this);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_form);
    splitter->addWidget(build_panes());
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(build_connection_bar());
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    m_status = new QLabel;
    statusBar()->addWidget(m_status, 1);
    new_form();
    resize(1100, 720);
}

StudioWindow::~StudioWindow()
{
    // The view mirrors the control's tree: it goes before the control does.
    m_view.reset();
}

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
    m_master_table->setChecked(on);
}

void StudioWindow::connect_control()
{
    busy([this] {
        put_connection_properties();
        if (m_stored_procedure->isChecked()) {
            auto db = database();
            control().call("PassConnectionForSP", Variant(db), Variant(to_string(m_user->text())));
        } else {
            control().call("ConnectToTarvex");
        }
    });
}

void StudioWindow::pass_connection()
{
    busy([this] {
        put_connection_properties();
        auto db = database();
        control().call("PassConnection", Variant(db), Variant(to_string(m_user->text())));
    });
}

void StudioWindow::run_statement()
{
    busy([this] {
        m_rows->clear();
        auto sql = control().call("GetSQLStatement").to_string();
        if (sql.empty()) {
            m_status->setText(QStringLiteral("Nothing selected to run"));
            return;
        }
        auto rows = tarvex::client::Database(database()).create_dynaset(sql);
        auto columns = rows.field_count();
        QStringList names;
        for (std::int32_t c = 0; c < columns; ++c)
            names << to_qstring(rows.field_at(c).name());
        m_rows->setHorizontalHeaderLabels(names);
        int shown_rows = 0;
        for (; !rows.eof() && shown_rows < kMaxRowsShown; rows.move_next(), ++shown_rows) {
            QList<QStandardItem*> row;
            for (std::int32_t c = 0; c < columns; ++c)
                row << new QStandardItem(shown(rows.field_at(c).value()));
            m_rows->appendRow(row);
        }
        m_status->setText(QStringLiteral("%1 of %2 rows shown").arg(shown_rows).arg(rows.record_count()));
    });
}

void StudioWindow::new_form()
{
    busy([this] { install([](Container& container) -> Site& { return container.place(kControlProgId); }); });
}

void StudioWindow::open_form(const QString& file)
{
    busy([this, &file] {
        auto controls = read_form(file.toStdString());
        auto found = std::find_if(controls.begin(), controls.end(),
            [](const FormControl& control) { return control.progid == kControlProgId; });
        if (found == controls.end())
            throw Error(errc::element_not_found, "the form holds no " + std::string(kControlProgId));
        install([&found](Container& container) -> Site& { return container.load(kControlProgId, found->bag); });
        m_status->setText(QStringLiteral("Opened %1").arg(file));
    });
}

void StudioWindow::save_form(const QString& file)
{
    busy([this, &file] {
        FormControl saved { std::string(kControlProgId), "Tree1", {} };
        m_container->save(*m_site, saved.bag);
        write_form(file.toStdString(), std::span(&saved, 1));
        m_site->set_saved();
        m_status->setText(QStringLiteral("Saved %1").arg(file));
    });
}

QString StudioWindow::pane_text(const QString& member) const
{
    for (const auto& pane : m_panes)
        if (pane.member == member)
            return pane.text->toPlainText();
    return {};
}

QString StudioWindow::status() const
{
    return m_status->text();
}

void StudioWindow::build_menu()
{
    auto* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"), QKeySequence::New, this, [this] { new_form(); });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] {
        auto name = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open form"), {}, QStringLiteral("Forms (*.vfm);;All files (*)"));
        if (!name.isEmpty())
            open_form(name);
    });
    file->addAction(QStringLiteral("&Save..."), QKeySequence::Save, this, [this] {
        auto name = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save form"), {}, QStringLiteral("Forms (*.vfm);;All files (*)"));
        if (!name.isEmpty())
            save_form(name);
    });
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, &QWidget::close);
}

QWidget* StudioWindow::build_connection_bar()
{
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    m_alias = new QLineEdit(QStringLiteral("tvxd"));
    m_user = new QLineEdit;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_stored_procedure = new QCheckBox(QStringLiteral("StoredProcedure"));
    m_master_table = new QCheckBox(QStringLiteral("MasterTableSelection"));
    auto* connect = new QPushButton(QStringLiteral("Connect"));
    auto* pass = new QPushButton(QStringLiteral("Pass connection"));
    for (auto [label, edit] :
        { std::pair { "Alias", m_alias }, std::pair { "User", m_user }, std::pair { "Password", m_password } }) {
        layout->addWidget(new QLabel(QString::fromLatin1(label)));
        layout->addWidget(edit);
    }
    layout->addWidget(m_stored_procedure);
    layout->addWidget(m_master_table);
    layout->addWidget(connect);
    layout->addWidget(pass);
    QObject::connect(connect, &QPushButton::clicked, this, [this] { connect_control(); });
    QObject::connect(pass, &QPushButton::clicked, this, [this] { pass_connection(); });
    QObject::connect(m_password, &QLineEdit::returnPressed, this, [this] { connect_control(); });
    QObject::connect(m_master_table, &QCheckBox::toggled, this,
        [this](bool on) { busy([this, on] { control().put("MasterTableSelection", Variant::boolean(on)); }); });
    return bar;
}

QWidget* StudioWindow::build_panes()
{
    auto list = [](const char* member) {
        return [member](Dispatch& control) { return control.call(member, Variant(String(u"."))); };
    };
    auto plain = [](const char* member) { return [member](Dispatch& control) { return control.call(member); }; };
    m_is_script = new QCheckBox(QStringLiteral("isScript"));
    m_is_class = new QCheckBox(QStringLiteral("isClass"));
    m_panes = {
        { QStringLiteral("GetSelectedColumns"), list("GetSelectedColumns") },
        { QStringLiteral("GetSelectedTables"), list("GetSelectedTables") },
        { QStringLiteral("GetSelectedTablesColumns"), list("GetSelectedTablesColumns") },
        { QStringLiteral("GetSQLStatement"), plain("GetSQLStatement") },
        { QStringLiteral("GetSPCode"),
            [this](Dispatch& control) {
                return control.call(
                    "GetSPCode", Variant::boolean(m_is_script->isChecked()), Variant::boolean(m_is_class->isChecked()));
            } },
        { QStringLiteral("GetSPHeader"), plain("GetSPHeader") },
        { QStringLiteral("GetInOut"), plain("GetInOut") },
    };

    auto* panes = new QWidget;
    auto* grid = new QGridLayout(panes);
    grid->setContentsMargins(0, 0, 0, 0);
    int slot = 0;
    for (auto& pane : m_panes) {
        auto* box = new QGroupBox(pane.member);
        auto* layout = new QVBoxLayout(box);
        pane.text = new QPlainTextEdit;
        pane.text->setReadOnly(true);
        pane.text->setObjectName(pane.member);
        if (pane.member == QStringLiteral("GetSPCode")) {
            auto* flags = new QHBoxLayout;
            flags->addWidget(m_is_script);
            flags->addWidget(m_is_class);
            flags->addStretch();
            layout->addLayout(flags);
        }
        layout->addWidget(pane.text);
        grid->addWidget(box, slot / 2, slot % 2);
        ++slot;
    }
    for (auto* flag : { m_is_script, m_is_class })
        QObject::connect(flag, &QCheckBox::toggled, this, [this] { refresh_panes(); });

    auto* run = new QPushButton(QStringLiteral("Run"));
    QObject::connect(run, &QPushButton::clicked, this, [this] { run_statement(); });
    m_rows = new QStandardItemModel(this);
    auto* table = new QTableView;
    table->setModel(m_rows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* results = new QGroupBox(QStringLiteral("Rows"));
    auto* results_layout = new QVBoxLayout(results);
    results_layout->addWidget(run, 0, Qt::AlignLeft);
    results_layout->addWidget(table);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(panes);
    splitter->addWidget(results);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    return splitter;
}

void StudioWindow::install(const std::function<Site&(Container&)>& place)
{
    auto container = std::make_unique<Container>(m_registry);
    container->set_message_handler([this](StringView text) { show_message(to_qstring(text)); });
    container->set_error_handler([this](const std::exception& error) { m_status->setText(error_text(error)); });
    auto& site = place(*container);
    auto* host = interface_cast<widgets::TreeViewHost>(&site.object());
    if (!host)
        throw Error(errc::interface_not_supported, "the control shows no tree view");
    auto& tree = host->tree_view();
    tree.set_error_sink([this](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            m_status->setText(error_text(error));
        } catch (...) {
            m_status->setText(QStringLiteral("Error"));
        }
    });

    m_view.reset();
    m_container = std::move(container);
    m_site = &site;
    m_session = nullptr;
    m_database = nullptr;
    m_view = std::make_unique<widgets::qt::TreeViewWidget>(tree, m_form);
    m_view->show();
    QObject::connect(m_view.get(), &widgets::qt::TreeViewWidget::load_finished, this, &StudioWindow::show_load);
    QObject::connect(m_view.get(), &widgets::qt::TreeViewWidget::action_failed, this,
        [this](const QString& message) { m_status->setText(message); });
    m_user->setText(shown(control().get("UserName")));
    m_alias->setText(shown(control().get("DatabaseAlias")));
    m_stored_procedure->setChecked(control().get("StoredProcedure").to_bool());
    {
        QSignalBlocker quiet(m_master_table);
        m_master_table->setChecked(control().get("MasterTableSelection").to_bool());
    }
    fit_control();
    refresh_panes();
}

// The control fills the form: its extent follows the form's size, and the control sizes its tree.
void StudioWindow::fit_control()
{
    if (!m_site || !m_view)
        return;
    auto twips = m_view->twips_per_pixel();
    m_site->set_extent(
        Extent { static_cast<float>(m_form->width() * twips), static_cast<float>(m_form->height() * twips) });
}

void StudioWindow::put_connection_properties()
{
    control().put("DatabaseAlias", Variant(to_string(m_alias->text())));
    control().put("UserName", Variant(to_string(m_user->text())));
    control().put("Password", Variant(to_string(m_password->text())));
    control().put("StoredProcedure", Variant::boolean(m_stored_procedure->isChecked()));
    control().put("MasterTableSelection", Variant::boolean(m_master_table->isChecked()));
}

Ref<Dispatch> StudioWindow::database()
{
    if (!m_database) {
        if (!m_session)
            m_session = create_object(m_registry, kServerProgId);
        auto login = to_string(m_user->text() + QLatin1Char('/') + m_password->text());
        m_database = tarvex::client::Session(m_session).open_database(to_string(m_alias->text()), login);
    }
    return m_database;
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
        pane.text->setPlainText(text);
    }
}

void StudioWindow::show_load(std::chrono::nanoseconds elapsed, qint64 nodes)
{
    refresh_panes();
    m_status->setText(QStringLiteral("Loaded %1 nodes in %2 ms")
                          .arg(nodes)
                          .arg(std::chrono::duration<double, std::milli>(elapsed).count(), 0, 'f', 1));
}

void StudioWindow::show_message(const QString& text)
{
    if (m_message_sink)
        m_message_sink(text);
}

// Work on the form is synchronous: the wait cursor is painted once while user input waits, and
// a failure is shown instead of escaping the event loop.
template<class Work>
void StudioWindow::busy(Work work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        work();
    } catch (const std::exception& error) {
        m_status->setText(error_text(error));
        show_message(error_text(error));
    }
    QApplication::restoreOverrideCursor();
    if (m_site)
        refresh_panes();
}

bool StudioWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form && event->type() == QEvent::Resize)
        fit_control();
    return QMainWindow::eventFilter(watched, event);
}

}
