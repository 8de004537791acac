/*
 * Connects the control to its callers and its container. Incoming calls reach the dispatch table,
 * whose handlers unpack the arguments, call the member and wrap its result in a Variant. Property
 * setters store the new value and then announce it to the site by key; mouse events and error
 * messages leave through the site too. The site is null until set_site() supplies one, so each of
 * these outward paths tests it first.
 */
#include "VynTreeView.h"

#include "TypeLibrary.h"

namespace vyn::vyntree {

namespace {

using T = ValueType;
using Table = DispatchTable<VynTreeView>;

// Gives handlers of members without a result something to return: in "return c.Refresh(), none();"
// the comma operator runs the call first and then yields this empty Variant.
Variant none()
{
    return {};
}

}

// The table is shared by all instances, so its handlers receive the control as a parameter and
// capture nothing. type_library() keeps the address of its info(), which is why it must be a
// static and not a temporary.
const Table& VynTreeView::dispatch_table()
{
    using V = VynTreeView;
    using A = const Arguments&;
    // Handlers read arguments by position in the declared parameter list: for GetSPCode,
    // a.boolean(0) is isScript and a.boolean(1) is isClass. Reordering the parameters therefore
    // means changing the handler as well. A property's get and put are separate entries under one
    // id, told apart by their invoke kind; Font's setter is declared PropertyPutRef because it
    // takes an object reference.
    static const Table table("_VynTreeView", kInterfaceId,
        interface_flags::dual | interface_flags::hidden | interface_flags::nonextensible,
        {
            { property_get("ForeColor", dispid::ForeColor, T::Int32), [](V& c, A) { return Variant(c.ForeColor()); } },
            { property_put("ForeColor", dispid::ForeColor, { .name = "New_ForeColor", .type = T::Int32 }),
                [](V& c, A a) { return c.put_ForeColor(a.int32(0)), none(); } },
            { property_get("Enabled", dispid::Enabled, T::Bool),
                [](V& c, A) { return Variant::boolean(c.Enabled()); } },
            { property_put("Enabled", dispid::Enabled, { .name = "New_Enabled", .type = T::Bool }),
                [](V& c, A a) { return c.put_Enabled(a.boolean(0)), none(); } },
            { property_get("Font", dispid::Font, T::Object), [](V& c, A) { return Variant(c.Font()); } },
            { property_put("Font", dispid::Font, { .name = "New_Font", .type = T::Object }, InvokeKind::PropertyPutRef),
                [](V& c, A a) { return c.putref_Font(a.object(0)), none(); } },
            { property_get("BackStyle", dispid::BackStyle, T::Int16), [](V& c, A) { return Variant(c.BackStyle()); } },
            { property_put("BackStyle", dispid::BackStyle, { .name = "New_BackStyle", .type = T::Int16 }),
                [](V& c, A a) { return c.put_BackStyle(a.int16(0)), none(); } },
            { method("Refresh", dispid::Refresh, T::Void), [](V& c, A) { return c.Refresh(), none(); } },
            { property_get("username", dispid::username, T::Text), [](V& c, A) { return Variant(c.username()); } },
            { property_put("username", dispid::username, { .name = "New_UserName", .type = T::Text }),
                [](V& c, A a) { return c.put_username(a.string(0)), none(); } },
            { property_get("Password", dispid::Password, T::Text), [](V& c, A) { return Variant(c.Password()); } },
            { property_put("Password", dispid::Password, { .name = "New_Password", .type = T::Text }),
                [](V& c, A a) { return c.put_Password(a.string(0)), none(); } },
            { property_get("DatabaseAlias", dispid::DatabaseAlias, T::Text),
                [](V& c, A) { return Variant(c.DatabaseAlias()); } },
            { property_put("DatabaseAlias", dispid::DatabaseAlias, { .name = "New_DatabaseAlias", .type = T::Text }),
                [](V& c, A a) { return c.put_DatabaseAlias(a.string(0)), none(); } },
            { property_get("MasterTableSelection", dispid::MasterTableSelection, T::Bool),
                [](V& c, A) { return Variant::boolean(c.MasterTableSelection()); } },
            { property_put("MasterTableSelection", dispid::MasterTableSelection,
                  { .name = "New_MasterTableSelection", .type = T::Bool }),
                [](V& c, A a) { return c.put_MasterTableSelection(a.boolean(0)), none(); } },
            { property_get("StoredProcedure", dispid::StoredProcedure, T::Bool),
                [](V& c, A) { return Variant::boolean(c.StoredProcedure()); } },
            { property_put(
                  "StoredProcedure", dispid::StoredProcedure, { .name = "New_StoredProcedure", .type = T::Bool }),
                [](V& c, A a) { return c.put_StoredProcedure(a.boolean(0)), none(); } },
            { method("ConnectToTarvex", dispid::ConnectToTarvex, T::Variant),
                [](V& c, A) { return c.ConnectToTarvex(); } },
            { method("PassConnection", dispid::PassConnection, T::Variant,
                  { { .name = "db", .type = T::Object }, { .name = "user", .type = T::Text } }),
                [](V& c, A a) { return c.PassConnection(a.object(0), a.string(1)); } },
            { method("PassConnectionForSP", dispid::PassConnectionForSP, T::Variant,
                  { { .name = "db", .type = T::Object }, { .name = "user", .type = T::Text } }),
                [](V& c, A a) { return c.PassConnectionForSP(a.object(0), a.string(1)); } },
            { method(
                  "GetSelectedColumns", dispid::GetSelectedColumns, T::Text, { { .name = "delim", .type = T::Text } }),
                [](V& c, A a) { return Variant(c.GetSelectedColumns(a[0].string())); } },
            { method("GetSelectedTables", dispid::GetSelectedTables, T::Text, { { .name = "delim", .type = T::Text } }),
                [](V& c, A a) { return Variant(c.GetSelectedTables(a[0].string())); } },
            { method("GetSelectedStoredProcedure", dispid::GetSelectedStoredProcedure, T::Text),
                [](V& c, A) { return Variant(c.GetSelectedStoredProcedure()); } },
            { method("GetSelectedTablesColumns", dispid::GetSelectedTablesColumns, T::Text,
                  { { .name = "delim", .type = T::Text } }),
                [](V& c, A a) { return Variant(c.GetSelectedTablesColumns(a[0].string())); } },
            { method("GetSelectStatement", dispid::GetSelectStatement, T::Text),
                [](V& c, A) { return Variant(c.GetSelectStatement()); } },
            { method("GetSQLStatement", dispid::GetSQLStatement, T::Text),
                [](V& c, A) { return Variant(c.GetSQLStatement()); } },
            { method("GetSPCode", dispid::GetSPCode, T::Text,
                  { { .name = "isScript", .type = T::Bool }, { .name = "isClass", .type = T::Bool } }),
                [](V& c, A a) { return Variant(c.GetSPCode(a.boolean(0), a.boolean(1))); } },
            { method("GetSPHeader", dispid::GetSPHeader, T::Text), [](V& c, A) { return Variant(c.GetSPHeader()); } },
            { method("GetInOut", dispid::GetInOut, T::Text), [](V& c, A) { return Variant(c.GetInOut()); } },
            { method("GetSelectedPackage", dispid::GetSelectedPackage, T::Text),
                [](V& c, A) { return Variant(c.GetSelectedPackage()); } },
        },
        "Dispatch interface for VynTreeView");
    return table;
}

VynTreeView::VynTreeView()
{
    // From here on the tree reports expansion, clicks and mouse releases to this object through
    // its private TreeViewEvents base.
    TreeView1.set_events(this);
}

VynTreeView::~VynTreeView()
{
    // Members are destroyed after this body, the tree among them, so it is detached first;
    // otherwise it would still point at a control that is being taken apart.
    TreeView1.set_events(nullptr);
}

// Answers for the two extra interfaces itself and leaves other ids to Dispatch. The two branches
// here add no reference to the object.
void* VynTreeView::query_interface(const Guid& iid) noexcept
{
    // The cast matters: with several base classes, each base has its own address inside the
    // object, and a void* carries no type by which the caller could correct it. Returning plain
    // "this" would hand out the wrong subobject.
    if (iid == Control::iid)
        return static_cast<Control*>(this);
    if (iid == widgets::TreeViewHost::iid)
        return static_cast<widgets::TreeViewHost*>(this);
    return Dispatch::query_interface(iid);
}

const InterfaceInfo& VynTreeView::events() const
{
    // This is the same object that type_library() names as the class's default event source, so
    // both routes give the container one description.
    return event_interface();
}

// The key is the name used in the property bag, not the dispatch name. Loading does not pass
// through here, since init_new() and read_properties() assign the values directly.
void VynTreeView::property_changed(std::string_view key)
{
    if (m_site)
        m_site->property_changed(key);
}

// Like the other setters, this stores before it announces, so a site that reads the property back
// during the notification sees the new value. Equal values are not filtered out: setting the same
// colour twice notifies twice.
void VynTreeView::put_ForeColor(std::int32_t New_ForeColor)
{
    m_ForeColor = New_ForeColor;
    property_changed("ForeColor");
}

void VynTreeView::put_Enabled(bool New_Enabled)
{
    m_Enabled = New_Enabled;
    property_changed("Enabled");
}

// Keeps a reference to the caller's font object instead of a copy, unlike the default font, which
// is copied from the ambient one. A null reference is stored as it is.
void VynTreeView::putref_Font(Ref<Dispatch> New_Font)
{
    m_Font = std::move(New_Font);
    property_changed("Font");
}

void VynTreeView::put_BackStyle(std::int16_t New_BackStyle)
{
    m_BackStyle = New_BackStyle;
    property_changed("BackStyle");
}

void VynTreeView::put_username(String New_UserName)
{
    m_UserName = std::move(New_UserName);
    // The bag's key is spelled UserName, while the dispatch table calls the property username; the
    // two must not be swapped.
    property_changed("UserName");
}

// The change is announced like that of other properties, although write_properties() skips the
// password because its entry has no saved function.
void VynTreeView::put_Password(String New_Password)
{
    m_Password = std::move(New_Password);
    property_changed("Password");
}

void VynTreeView::put_DatabaseAlias(String New_DatabaseAlias)
{
    m_DatabaseAlias = std::move(New_DatabaseAlias);
    property_changed("DatabaseAlias");
}

// Only the flag changes; nodes already in the tree are not revisited here.
void VynTreeView::put_MasterTableSelection(bool New_MasterTableSelection)
{
    m_MasterTableSelection = New_MasterTableSelection;
    property_changed("MasterTableSelection");
}

void VynTreeView::put_StoredProcedure(bool New_StoredProcedure)
{
    m_StoredProcedure = New_StoredProcedure;
    property_changed("StoredProcedure");
}

void VynTreeView::mouse_up(std::int16_t& Button, std::int16_t& Shift, float& x, float& y)
{
    // Without a site there is nobody to receive the event, so it is dropped.
    if (!m_site)
        return;
    // The order must match the parameters declared for MouseUp in event_interface(). Button 1
    // released without Shift at (120, 45.5) goes out as 1, 0, 120, 45.5.
    std::array args { Variant(Button), Variant(Shift), Variant(x), Variant(y) };
    m_site->raise_event(dispid::MouseUp, args);
}

// Shows a caught exception to the user through the container's message box; with no site it does
// nothing.
void VynTreeView::report(const std::exception& error)
{
    if (!m_site)
        return;
    // The pointer form of dynamic_cast gives null for an exception that is not an Error, where the
    // reference form would throw from inside the error handling.
    const auto* automation = dynamic_cast<const Error*>(&error);
    // An Error supplies its own number and description: number 91 with "Object not set" reads
    // "VB:91 Object not set". Other exceptions carry no number, so they are shown under
    // errc::invalid_argument with their what() text. The line is put together as UTF-8 and
    // converted once, when it is shown.
    std::string text = automation ? "VB:" + std::to_string(automation->number()) + " " + automation->description()
                                  : std::string("VB:") + std::to_string(errc::invalid_argument) + " " + error.what();
    m_site->message_box(from_utf8(text));
}

}
