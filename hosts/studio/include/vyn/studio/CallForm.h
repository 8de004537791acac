#pragma once

#include "vyn/codegen/Procedure.h"
#include "vyn/runtime/Dispatch.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvex::client {
class Dynaset;
}

namespace vyn::widgets {
class TreeView;
}

namespace vyn::studio {

// The procedure ticked in a tree of packages: its package, its name and which of the package's
// subprograms of that name it is (from 1).
struct TickedProcedure {
    QString package;
    QString name;
    std::int32_t overload = 1;
};

// The first ticked procedure in the tree's order; none when no procedure is ticked.
std::optional<TickedProcedure> ticked_procedure(const widgets::TreeView& tree);

// A form for one procedure: a row an argument (name, mode, type, value), the call the generator
// writes for it, and after Call the OUT and IN OUT values and the function's result, or the rows
// of a routine that returns a set.
class CallForm final : public QWidget {
    Q_OBJECT

public:
    // The most rows of a set that the form shows.
    static constexpr int kRowsShown = 1000;

    // Describes the procedure through the database; raises what the description raises.
    CallForm(Ref<Dispatch> database, const TickedProcedure& procedure, QWidget* parent = nullptr);

    // The value typed for an argument; an empty one passes the server's default where the argument
    // has one, else NULL.
    void set_value(int argument, const QString& text);
    // Runs the call; false when it failed (the form shows why).
    bool call();

    QString statement() const;
    // An argument's value after the last call, as shown ("NULL" for NULL).
    QString value_after(int argument) const;
    // "Result: 2", "Called; no result." or "Returned 3 rows."
    QString result() const;
    QString error() const;
    // The rows a routine that returns a set gave at the last call, as shown.
    QStringList column_names() const;
    int row_count() const;
    QStringList row(int row) const;
    int argument_count() const { return static_cast<int>(m_procedure.arguments.size()); }

private:
    void build_arguments();
    Variant value_of(int argument) const;
    void show_values(const Ref<Dispatch>& values);
    void show_rows(const tarvex::client::Dynaset& result);

    Ref<Dispatch> m_database;
    codegen::ProcedureInfo m_procedure;
    QLabel* m_statement = nullptr;
    QTableWidget* m_arguments = nullptr;
    QTableWidget* m_rows = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_error = nullptr;
};

}
