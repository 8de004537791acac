#include "vyn/studio/CallForm.h"

#include "tarvex/Client.h"
#include "vyn/codegen/Writers.h"
#include "vyn/studio/TreePick.h"
#include "vyn/widgets/Nodes.h"
#include "vyn/widgets/qt/Text.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vyn::studio {

namespace {

using widgets::qt::error_text;
using widgets::qt::to_string;

enum Column { Name, Mode, Type, Value, After, Columns };

QString shown_value(const Variant& value)
{
    if (value.is_null())
        return QStringLiteral("NULL");
    if (value.is_empty())
        return {};
    return to_qstring(value.to_string());
}

QTableWidgetItem* fixed_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}

std::optional<TickedProcedure> ticked_procedure(const widgets::TreeView& tree)
{
    const auto& nodes = tree.nodes();
    for (std::int16_t i = 1; i <= nodes.count(); ++i) {
        auto node = nodes.item(i);
        auto package = node->parent();
        if (node->image_key() != u"SelProcedure" || !package)
            continue;
        std::int32_t overload = 0;
        for (std::int16_t row = 0; row < package->children(); ++row) {
            auto sibling = package->child_at(row);
            overload += sibling->text() == node->text() ? 1 : 0;
            if (sibling == node)
                break;
        }
        return TickedProcedure { to_qstring(package->text()), to_qstring(node->text()), overload };
    }
    return std::nullopt;
}

CallForm::CallForm(Ref<Dispatch> database, const TickedProcedure& procedure, QWidget* parent)
    : QWidget(parent)
    , m_database(std::move(database))
    , m_procedure(codegen::PackageDescription(tarvex::client::checked(m_database), to_string(procedure.package))
                      .procedure(to_string(procedure.name), procedure.overload))
{
    setObjectName(QStringLiteral("call-form"));
    m_statement = new QLabel(to_qstring(codegen::call_statement(m_procedure)));
    m_statement->setObjectName(QStringLiteral("call-statement"));
    m_statement->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_arguments = new QTableWidget(0, Columns);
    m_arguments->setObjectName(QStringLiteral("call-arguments"));
    m_arguments->setHorizontalHeaderLabels({ QStringLiteral("Argument"), QStringLiteral("Mode"), QStringLiteral("Type"),
        QStringLiteral("Value"), QStringLiteral("After the call") });
    m_arguments->verticalHeader()->hide();
    m_arguments->horizontalHeader()->setStretchLastSection(true);
    m_rows = new QTableWidget(0, 0);
    m_rows->setObjectName(QStringLiteral("call-rows"));
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->verticalHeader()->hide();
    m_rows->setVisible(m_procedure.result == codegen::CallResult::Rows);
    m_result = new QLabel;
    m_result->setObjectName(QStringLiteral("call-result"));
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("call-error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    auto* run = new QPushButton(QStringLiteral("Call"));
    run->setObjectName(QStringLiteral("call"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Runs on the server:")));
    layout->addWidget(m_statement);
    layout->addWidget(m_arguments, 1);
    layout->addWidget(run);
    layout->addWidget(m_rows, 1);
    layout->addWidget(m_result);
    layout->addWidget(m_error);
    QObject::connect(run, &QPushButton::clicked, this, [this] { call(); });
    build_arguments();
}

void CallForm::build_arguments()
{
    m_arguments->setRowCount(argument_count());
    for (int row = 0; row < argument_count(); ++row) {
        const auto& argument = m_procedure.arguments[static_cast<std::size_t>(row)];
        m_arguments->setItem(row, Name, fixed_item(to_qstring(argument.name)));
        m_arguments->setItem(row, Mode, fixed_item(to_qstring(argument.mode_text)));
        m_arguments->setItem(row, Type,
            fixed_item(
                to_qstring(argument.type_name) + (argument.has_default ? QStringLiteral(" DEFAULT") : QString())));
        auto* value = new QTableWidgetItem;
        if (argument.mode == codegen::ArgumentMode::Out)
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        m_arguments->setItem(row, Value, value);
        m_arguments->setItem(row, After, fixed_item({}));
    }
    m_arguments->resizeColumnsToContents();
}

void CallForm::set_value(int argument, const QString& text)
{
    m_arguments->item(argument, Value)->setText(text);
}

Variant CallForm::value_of(int argument) const
{
    const auto& declared = m_procedure.arguments[static_cast<std::size_t>(argument)];
    auto text = m_arguments->item(argument, Value)->text();
    if (declared.mode == codegen::ArgumentMode::Out)
        return Variant::null();
    if (text.isEmpty())
        return declared.has_default ? Variant() : Variant::null();
    return Variant(to_string(text));
}

bool CallForm::call()
{
    m_error->clear();
    m_result->clear();
    m_rows->clear();
    m_rows->setRowCount(0);
    m_rows->setColumnCount(0);
    bool rows = m_procedure.result == codegen::CallResult::Rows;
    try {
        // A routine that returns rows is called through CreateDynaset, whose second argument is
        // its options; the other calls through ExecuteSQL.
        std::vector<Variant> arguments { Variant(codegen::call_statement(m_procedure)) };
        if (rows)
            arguments.emplace_back(std::int32_t { 0 });
        for (int argument = 0; argument < argument_count(); ++argument)
            arguments.push_back(value_of(argument));
        auto& database = tarvex::client::checked(m_database);
        auto answer
            = database.invoke(database.id_of(rows ? "CreateDynaset" : "ExecuteSQL"), InvokeKind::Method, arguments);
        if (rows)
            show_rows(tarvex::client::Dynaset(answer.to_object()));
        else
            show_values(answer.to_object());
        return true;
    } catch (const std::exception& error) {
        m_error->setText(error_text(error));
        return false;
    }
}

void CallForm::show_values(const Ref<Dispatch>& values)
{
    auto value_at = [&](std::int32_t position) {
        std::array index { Variant(position) };
        return tarvex::client::checked(values).invoke(kDispIdValue, InvokeKind::PropertyGet, index);
    };
    for (int row = 0; row < argument_count(); ++row)
        m_arguments->item(row, After)->setText(shown_value(value_at(row)));
    if (m_procedure.result == codegen::CallResult::Value)
        m_result->setText(QStringLiteral("Result: %1").arg(shown_value(value_at(argument_count()))));
    else
        m_result->setText(QStringLiteral("Called; no result."));
}

// Up to kRowsShown rows; the dynaset goes when the form has them, which ends the statement.
void CallForm::show_rows(const tarvex::client::Dynaset& result)
{
    auto columns = result.field_count();
    std::vector<tarvex::client::Field> fields;
    QStringList names;
    for (std::int32_t column = 0; column < columns; ++column) {
        fields.push_back(result.field_at(column));
        names << to_qstring(fields.back().name());
    }
    m_rows->setColumnCount(columns);
    m_rows->setHorizontalHeaderLabels(names);
    int row = 0;
    for (; row < kRowsShown && !result.eof(); ++row, result.move_next()) {
        m_rows->insertRow(row);
        for (std::int32_t column = 0; column < columns; ++column)
            m_rows->setItem(row, column, fixed_item(shown_value(fields[static_cast<std::size_t>(column)].value())));
    }
    m_rows->resizeColumnsToContents();
    if (!result.eof())
        m_result->setText(QStringLiteral("Returned more than %1 rows; the first %1 are shown.").arg(kRowsShown));
    else
        m_result->setText(row == 1 ? QStringLiteral("Returned 1 row.") : QStringLiteral("Returned %1 rows.").arg(row));
}

QStringList CallForm::column_names() const
{
    QStringList names;
    for (int column = 0; column < m_rows->columnCount(); ++column)
        names << m_rows->horizontalHeaderItem(column)->text();
    return names;
}

QStringList CallForm::row(int row) const
{
    QStringList cells;
    for (int column = 0; column < m_rows->columnCount(); ++column)
        cells << m_rows->item(row, column)->text();
    return cells;
}

int CallForm::row_count() const
{
    return m_rows->rowCount();
}

QString CallForm::statement() const
{
    return m_statement->text();
}

QString CallForm::value_after(int argument) const
{
    return m_arguments->item(argument, After)->text();
}

QString CallForm::result() const
{
    return m_result->text();
}

QString CallForm::error() const
{
    return m_error->text();
}

}
