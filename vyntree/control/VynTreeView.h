#pragma once

#include "output/StatementNames.h"
#include "vyn/framework/Control.h"
#include "vyn/runtime/Dispatch.h"
#include "vyn/widgets/ImageList.h"
#include "vyn/widgets/TreeView.h"
#include "vyn/widgets/TreeViewHost.h"

#include <optional>
#include <span>
#include <vector>

namespace tarvex::client {
class Dynaset;
}

namespace vyn::vyntree {

using tarvex::client::Dynaset;
using widgets::Node;

// The catalog browser control. One class holds all its logic: the property procedures, the
// container's handlers, the connect methods, the node-expand and node-click handlers and the
// output methods. Member names keep the spelling the control has always had (m_NodeCount,
// ConnectToTarvex, New_ForeColor), because hosts call them by name and readers look for them.
class VynTreeView final : public DispatchObject<VynTreeView>,
                          public Control,
                          public widgets::TreeViewHost,
                          private widgets::TreeViewEvents {
public:
    static const DispatchTable<VynTreeView>& dispatch_table();

    VynTreeView();
    ~VynTreeView() override;

    void* query_interface(const Guid& iid) noexcept override;

    // Control
    void set_site(ControlSite* site) override { m_site = site; }
    void init_new() override;
    void read_properties(PropertyBag& bag) override;
    void write_properties(PropertyBag& bag) override;
    void resize() override;
    const InterfaceInfo& events() const override;

    // TreeViewHost
    widgets::TreeView& tree_view() override { return TreeView1; }

    // Property procedures
    std::int32_t ForeColor() const { return m_ForeColor; }
    void put_ForeColor(std::int32_t New_ForeColor);
    bool Enabled() const { return m_Enabled; }
    void put_Enabled(bool New_Enabled);
    Ref<Dispatch> Font() const { return m_Font; }
    void putref_Font(Ref<Dispatch> New_Font);
    std::int16_t BackStyle() const { return m_BackStyle; }
    void put_BackStyle(std::int16_t New_BackStyle);
    void Refresh() { }
    const String& username() const { return m_UserName; }
    void put_username(String New_UserName);
    const String& Password() const { return m_Password; }
    void put_Password(String New_Password);
    const String& DatabaseAlias() const { return m_DatabaseAlias; }
    void put_DatabaseAlias(String New_DatabaseAlias);
    bool MasterTableSelection() const { return m_MasterTableSelection; }
    void put_MasterTableSelection(bool New_MasterTableSelection);
    bool StoredProcedure() const { return m_StoredProcedure; }
    void put_StoredProcedure(bool New_StoredProcedure);

    // Connect methods. ConnectToTarvex and PassConnection return an empty result on success and
    // the failure's message otherwise; PassConnectionForSP returns an empty result either way.
    Variant ConnectToTarvex();
    Variant PassConnection(Ref<Dispatch> db, String user);
    Variant PassConnectionForSP(Ref<Dispatch> db, String user);

    // Output methods: they read the tree only and never fail.
    String GetSelectedColumns(StringView delim);
    String GetSelectedTables(StringView delim);
    String GetSelectedStoredProcedure();
    String GetSelectedTablesColumns(StringView delim);
    String GetSelectStatement();
    String GetSQLStatement();
    String GetSPCode(bool isScript, bool isClass);
    String GetSPHeader();
    String GetInOut();
    String GetSelectedPackage();

    // The node-count bound as the output scans see it.
    std::int16_t node_count() const noexcept { return m_NodeCount; }
    bool is_dba() const noexcept { return m_IsDba; }
    const Ref<Dispatch>& database() const noexcept { return m_Database; }
    const Ref<Dispatch>& code_generator() const noexcept { return m_SPCodeGenerator; }

private:
    // The control's tests move the node-count bound with it, as a host changing the tree would.
    friend struct NodeCountProbe;

    // Persistence: the properties a property bag keeps, with their defaults.
    struct PersistedProperty;
    static std::span<const PersistedProperty> persisted_properties();

    // TreeViewEvents
    void expand(Node& node) override;
    void node_click(Node& node) override;
    void mouse_up(std::int16_t& Button, std::int16_t& Shift, float& x, float& y) override;

    void property_changed(std::string_view key);

    // Tree building shared by the connect methods and the loaders.
    void build_root();
    Ref<Node> add_first_level_node(const String& text, StringView kind);
    template<class Each>
    void populate_root(const Dynaset& rows, std::string_view field, StringView kind, Each each);
    void read_role(const String& user);
    // The new node, which is m_Node.
    Node& add_child(Node& parent, String&& text, StringView image_key, std::optional<StringView> tag = {});
    void add_placeholder(Node& parent);
    void count_added_node();
    std::optional<String> server_error_text() const;
    Variant fail_connect(const std::exception& error, bool ask_session);

    // Loading children.
    void load_children(Node& node);
    void load_tables(Node& user);
    void load_columns(Node& table);
    void LoadStoredProcedureChildren(Node& node);
    void load_procedures(Node& package);
    void release_stale_subprograms();
    void load_arguments(Node& procedure);
    Ref<Dispatch> subprogram_description(Node& procedure);
    enum class Load : std::uint8_t { AsManyAsFit, Whole };
    std::int16_t rows_that_fit(std::int32_t rows, int nodes_each, Load load) const;
    void tell_rows_left_out(std::int16_t shown, std::int32_t rows, std::string_view what, const String& of);
    static String DataTypeName(std::int16_t code);
    static String type_text(Dispatch& argument);

    // Selection by click.
    void PropagateTableSelection(Node& table);
    void UpdateTableFromColumn(Node& column);
    void stored_procedure_step(Node& node, Ref<Node>& target, bool& stop);
    void PropagatePackageSelection(Node& package);
    void UpdatePackageFromProcedure(Node& procedure);
    bool is_previous_target(const Ref<Node>& previous, const Ref<Node>& target) const;

    // Output. The tree does not change while an output method runs, so a scan may keep plain
    // pointers to the nodes it found.
    struct Selection {
        struct Table {
            Node* owner;
            Node* table;
        };
        struct Column {
            Node* owner;
            Node* table;
            Node* column;
        };
        std::vector<Table> tables;
        std::vector<Column> columns;
    };
    template<class Visit>
    void scan(Visit visit);
    // The selected tables and columns in one scan: every method that needs both reads them
    // from the same pass, which ends where separate scans would.
    Selection gather_selection();
    std::int16_t count_of(const Selection& selection) const;
    std::int16_t CountSelectedTables();
    String select_list(const Selection& selection, StatementNames& names) const;
    static String from_list(const Selection& selection, StatementNames& names);
    String GetFromStatement();
    String last_text_with_key(StringView key);
    Dispatch& code_generator_instance();
    void give_generator_database(const Ref<Dispatch>& db);
    Dispatch& code_generator_for_tree();

    void report(const std::exception& error);

    ControlSite* m_site = nullptr;
    widgets::TreeView TreeView1;
    widgets::ImageList VynImageList;

    Ref<Node> m_Node;
    Ref<Dispatch> m_Subprograms;
    // The package node whose load set m_Subprograms.
    Ref<Node> m_SubprogramsPackage;
    Ref<Node> m_LastTarget;
    Ref<Dispatch> m_Session;
    Ref<Dispatch> m_Database;
    std::int16_t m_NodeCount = 0;
    // A load of this connection stopped at the tree's node limit.
    bool m_NodeLimitReached = false;
    bool m_IsDba = false;
    Ref<Dispatch> m_SPCodeGenerator;
    // How the database writes the names the statements use.
    NameQuoter m_QuotedNames;
    // The database the generator was last given.
    Ref<Dispatch> m_GeneratorDatabase;
    bool m_MasterTableSelection = false;
    bool m_StoredProcedure = false;
    std::int32_t m_BackColor = 0;
    std::int32_t m_ForeColor = 0;
    bool m_Enabled = false;
    Ref<Dispatch> m_Font;
    std::int16_t m_BackStyle = 0;
    String m_UserName;
    String m_Password;
    String m_DatabaseAlias;
};

}
