#include "vyn/studio/DetailsPane.h"

#include "vyn/studio/TreePick.h"
#include "vyn/widgets/qt/Text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vyn::studio {

namespace {

QString section(const QString& title, const QStringList& lines)
{
    return lines.isEmpty() ? QString()
                           : title + QStringLiteral(":\n  ") + lines.join(QStringLiteral("\n  ")) + QLatin1Char('\n');
}

QString not_null_text(const std::optional<bool>& not_null)
{
    if (!not_null)
        return QStringLiteral("?");
    return *not_null ? QStringLiteral("NOT NULL") : QString();
}

}

DetailsPane::DetailsPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("details"));
    m_heading = new QLabel;
    m_heading->setObjectName(QStringLiteral("details-heading"));
    m_heading->setWordWrap(true);
    m_first_rows = new QPushButton(QStringLiteral("First rows"));
    m_first_rows->setObjectName(QStringLiteral("first-rows"));
    m_first_rows->setToolTip(QStringLiteral("Run a query for the first %1 rows of the table").arg(kFirstRows));
    auto* top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_first_rows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addStretch();
    QObject::connect(m_first_rows, &QPushButton::clicked, this, [this] {
        try {
            emit run_requested(first_rows_query(m_database, m_owner, m_table, kFirstRows));
        } catch (const std::exception& error) {
            m_heading->setText(widgets::qt::error_text(error));
        }
    });
    clear();
}

// The lists are made when first needed, so that a window starts without them.
void DetailsPane::build_views()
{
    if (m_columns)
        return;
    m_columns = new QTableWidget(0, 5);
    m_columns->setObjectName(QStringLiteral("details-columns"));
    m_columns->setHorizontalHeaderLabels({ QStringLiteral("Column"), QStringLiteral("Type"), QStringLiteral("Null"),
        QStringLiteral("Default"), QStringLiteral("Keys") });
    m_columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columns->verticalHeader()->hide();
    m_columns->horizontalHeader()->setStretchLastSection(true);
    m_views = new QListWidget;
    m_views->setObjectName(QStringLiteral("details-views"));
    m_text = new QPlainTextEdit;
    m_text->setObjectName(QStringLiteral("details-text"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // The stretch goes: the lists take the room.
    delete layout->takeAt(1);
    layout->addWidget(m_columns, 2);
    layout->addWidget(m_views, 2);
    layout->addWidget(m_text, 1);
    QObject::connect(m_views, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { show_table(m_owner, item->text()); });
}

void DetailsPane::set_database(Ref<Dispatch> database)
{
    m_database = std::move(database);
    m_dialect.reset();
    clear();
}

Dialect DetailsPane::dialect()
{
    if (!m_dialect)
        m_dialect = dialect_of(m_database);
    return *m_dialect;
}

void DetailsPane::clear()
{
    m_owner.clear();
    m_table.clear();
    m_heading->setText(m_database ? QStringLiteral("Select a table or user in the tree for its details")
                                  : QStringLiteral("Not connected"));
    m_first_rows->setEnabled(false);
    if (!m_columns)
        return;
    m_columns->setRowCount(0);
    m_columns->show();
    m_views->clear();
    m_views->hide();
    m_text->clear();
}

void DetailsPane::show_table(const QString& owner, const QString& table)
{
    if (!m_database || (owner == m_owner && table == m_table))
        return;
    build_views();
    clear();
    try {
        show_details(read_table_details(m_database, dialect(), owner, table));
        m_owner = owner;
        m_table = table;
    } catch (const std::exception& error) {
        m_heading->setText(QStringLiteral("%1.%2: %3").arg(owner, table, widgets::qt::error_text(error)));
    }
}

void DetailsPane::show_user(const QString& owner)
{
    if (!m_database)
        return;
    build_views();
    clear();
    m_owner = owner;
    m_columns->hide();
    m_views->show();
    try {
        auto views = views_of(m_database, dialect(), owner);
        m_views->addItems(views);
        m_heading->setText(views.isEmpty()
                ? QStringLiteral("%1: no views").arg(owner)
                : QStringLiteral("%1: %2 views (double-click one for its details)").arg(owner).arg(views.size()));
    } catch (const std::exception& error) {
        m_heading->setText(QStringLiteral("%1: %2").arg(owner, widgets::qt::error_text(error)));
    }
}

void DetailsPane::show_node(const widgets::Node& node)
{
    auto name = name_of(node);
    switch (name.kind) {
    case NodeName::Kind::Table:
        show_table(name.owner, name.name);
        break;
    case NodeName::Kind::Column:
        show_table(name.owner, name.table);
        break;
    case NodeName::Kind::User:
        show_user(name.name);
        break;
    case NodeName::Kind::Other:
        break;
    }
}

void DetailsPane::show_details(const TableDetails& details)
{
    auto heading
        = QStringLiteral("%1.%2: %3")
              .arg(details.owner, details.table, details.view ? QStringLiteral("view") : QStringLiteral("table"));
    if (details.rows)
        heading += *details.rows == 1 ? QStringLiteral(", 1 row") : QStringLiteral(", %1 rows").arg(*details.rows);
    m_heading->setText(heading);
    m_first_rows->setEnabled(true);
    show_columns(details.columns);
    m_text->setPlainText(section(QStringLiteral("Keys"), details.keys)
        + section(QStringLiteral("Indexes"), details.indexes) + section(QStringLiteral("Notes"), details.notes)
        + (details.ddl.isEmpty() ? QString() : QStringLiteral("DDL:\n") + details.ddl));
}

void DetailsPane::show_columns(const std::vector<ColumnDetails>& columns)
{
    m_columns->setRowCount(static_cast<int>(columns.size()));
    for (int row = 0; row < m_columns->rowCount(); ++row) {
        const auto& column = columns[static_cast<std::size_t>(row)];
        const QString cells[] = { column.name, column.type, not_null_text(column.not_null), column.default_value,
            column.keys.join(QStringLiteral(", ")) };
        for (int cell = 0; cell < 5; ++cell)
            m_columns->setItem(row, cell, new QTableWidgetItem(cells[cell]));
    }
    m_columns->resizeColumnsToContents();
}

QString DetailsPane::heading() const
{
    return m_heading->text();
}

QString DetailsPane::text() const
{
    return m_text ? m_text->toPlainText() : QString();
}

QStringList DetailsPane::views() const
{
    QStringList names;
    for (int row = 0; m_views && row < m_views->count(); ++row)
        names << m_views->item(row)->text();
    return names;
}

}
