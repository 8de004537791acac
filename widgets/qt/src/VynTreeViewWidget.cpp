#include "vyn/widgets/qt/VynTreeViewWidget.h"

#include "vyn/framework/Font.h"
#include "vyn/widgets/TreeViewHost.h"
#include "vyn/widgets/qt/Text.h"
#include "vyn/widgets/qt/TreeViewWidget.h"

#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QVBoxLayout>

#include <cmath>

namespace vyn {

namespace {

QString shown_text(const Variant& value)
{
    // Empty and null values both read as an empty string, so callers cannot tell them apart.
    return value.is_empty() || value.is_null() ? QString() : widgets::qt::to_qstring(value.to_string());
}

QFont to_qfont(const FontDescription& description)
{
    QFont font(widgets::qt::to_qstring(description.name));
    font.setPointSizeF(description.size);
    // Qt accepts weights from 1 to 1000 only; a description with weight 0 becomes 1.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(description.weight, 1, 1000)));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikethrough);
    return font;
}

// OLE colours keep red in the low byte: 0x00BBGGRR.
QColor colour_of_ole(int colour)
{
    return QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

int ole_of_colour(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// The charset comes in separately because a QFont does not carry one.
FontDescription to_description(const QFont& font, std::int16_t charset)
{
    FontDescription description;
    description.name = widgets::qt::to_string(font.family());
    // A font given in pixels has no point size: the control's keeps its default then.
    if (font.pointSizeF() > 0)
        description.size = font.pointSizeF();
    description.weight = static_cast<std::int16_t>(font.weight());
    // Bold is derived from the weight: 400 gives false, while 600 (Qt's DemiBold) and 700 give
    // true.
    description.bold = description.weight >= 600;
    description.italic = font.italic();
    description.underline = font.underline();
    description.strikethrough = font.strikeOut();
    description.charset = charset;
    return description;
}

}

VynTreeViewWidget::VynTreeViewWidget(QWidget* parent)
    : VynTreeViewWidget(Registry::standard(), parent)
{
}

VynTreeViewWidget::VynTreeViewWidget(Registry registry, QWidget* parent)
    : QWidget(parent)
{
    try {
        place(std::move(registry));
    } catch (const std::exception& error) {
        // Undoes a placement that may have stopped halfway. The view goes first because it
        // observes the tree of the control in the container, and m_site is cleared because it
        // points into that container.
        delete m_view;
        m_view = nullptr;
        m_site = nullptr;
        m_container.reset();
        m_placement_error = widgets::qt::error_text(error);
        auto* layout = new QVBoxLayout(this);
        auto* label
            = new QLabel(QStringLiteral("%1 cannot be placed: %2").arg(QLatin1String(kProgId), m_placement_error));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
}

// Left to Qt, the view would be deleted as a child in the QWidget destructor, after m_container
// and the control's tree are already gone.
VynTreeViewWidget::~VynTreeViewWidget()
{
    // The view mirrors the control's tree: it goes before the control does.
    delete m_view;
}

void VynTreeViewWidget::place(Registry registry)
{
    m_container = std::make_unique<Container>(std::move(registry));
    m_container->set_message_handler([this](StringView text) { show_message(widgets::qt::to_qstring(text)); });
    m_container->set_error_handler([this](const std::exception& error) { report(error); });
    m_site = &m_container->place(kProgId);
    auto* host = interface_cast<widgets::TreeViewHost>(&m_site->object());
    if (!host)
        throw Error(errc::interface_not_supported, "the control shows no tree view");
    auto& tree = host->tree_view();
    widgets::qt::show_errors(tree, [this](const QString& message) { emit failed(message); });
    m_site->on_event("MouseUp", [this](const MemberInfo&, std::span<Variant> args) {
        emit mouseUp(args[0].to_int32(), args[1].to_int32(), static_cast<float>(args[2].to_double()),
            static_cast<float>(args[3].to_double()));
    });
    m_view = new widgets::qt::TreeViewWidget(tree, this);
    m_view->set_placeholder_text(QStringLiteral("VynTreeView: the catalog shows here once connected"));
    connect(m_view, &widgets::qt::TreeViewWidget::action_failed, this, &VynTreeViewWidget::failed);
    fit_control();
}

Dispatch* VynTreeViewWidget::control() const noexcept
{
    return m_site ? &m_site->object() : nullptr;
}

QString VynTreeViewWidget::databaseAlias() const
{
    return shown_text(get("DatabaseAlias"));
}

void VynTreeViewWidget::setDatabaseAlias(const QString& alias)
{
    put("DatabaseAlias", Variant(widgets::qt::to_string(alias)));
}

QString VynTreeViewWidget::userName() const
{
    return shown_text(get("UserName"));
}

void VynTreeViewWidget::setUserName(const QString& name)
{
    put("UserName", Variant(widgets::qt::to_string(name)));
}

void VynTreeViewWidget::setPassword(const QString& password)
{
    put("Password", Variant(widgets::qt::to_string(password)));
}

bool VynTreeViewWidget::storedProcedure() const
{
    return get_flag("StoredProcedure");
}

void VynTreeViewWidget::setStoredProcedure(bool on)
{
    put("StoredProcedure", Variant::boolean(on));
}

bool VynTreeViewWidget::masterTableSelection() const
{
    return get_flag("MasterTableSelection");
}

void VynTreeViewWidget::setMasterTableSelection(bool on)
{
    put("MasterTableSelection", Variant::boolean(on));
}

QColor VynTreeViewWidget::foreColor() const
{
    return colour_of_ole(get_number("ForeColor"));
}

void VynTreeViewWidget::setForeColor(const QColor& color)
{
    setForeColor(ole_of_colour(color));
}

void VynTreeViewWidget::setForeColor(int color)
{
    put("ForeColor", Variant(std::int32_t { color }));
}

VynTreeViewWidget::BackStyle VynTreeViewWidget::backStyle() const
{
    return static_cast<BackStyle>(get_number("BackStyle"));
}

void VynTreeViewWidget::setBackStyle(BackStyle style)
{
    setBackStyle(static_cast<int>(style));
}

void VynTreeViewWidget::setBackStyle(int style)
{
    put("BackStyle", Variant(std::int32_t { style }));
}

bool VynTreeViewWidget::controlEnabled() const
{
    return get_flag("Enabled");
}

void VynTreeViewWidget::setControlEnabled(bool on)
{
    put("Enabled", Variant::boolean(on));
}

QFont VynTreeViewWidget::controlFont() const
{
    auto value = get("Font");
    // Empty means there is no control or the read failed; the caller then gets Qt's default font.
    if (value.is_empty())
        return {};
    return to_qfont(font_description(value.to_object().get()));
}

void VynTreeViewWidget::setControlFont(const QFont& font)
{
    guarded([&] {
        // The old font is read first to carry its charset over, since the new QFont cannot supply
        // one. Without an old font the charset is 0.
        auto old = get("Font");
        std::int16_t charset = old.is_empty() ? 0 : font_description(old.to_object().get()).charset;
        if (m_site)
            m_site->object().put_ref("Font", Variant(make_font(to_description(font, charset))));
    });
}

QSize VynTreeViewWidget::sizeHint() const
{
    // Without a view, the layout holding the error label decides the size.
    if (!m_view)
        return QWidget::sizeHint();
    // The default extent is in twips: at 15 twips a pixel, 4800 twips would give a hint of 320
    // pixels.
    auto twips = m_view->twips_per_pixel();
    return { static_cast<int>(std::lround(Container::kDefaultExtent.width / twips)),
        static_cast<int>(std::lround(Container::kDefaultExtent.height / twips)) };
}

void VynTreeViewWidget::connectToTarvex()
{
    // guarded() runs the work only when a site exists, so this lambda and the ones like it use
    // m_site without a check.
    guarded([&] { m_site->object().call("ConnectToTarvex"); });
}

void VynTreeViewWidget::passConnection(Ref<Dispatch> database, const QString& user)
{
    guarded([&] { m_site->object().call("PassConnection", Variant(database), Variant(widgets::qt::to_string(user))); });
}

void VynTreeViewWidget::passConnectionForSP(Ref<Dispatch> database, const QString& user)
{
    guarded([&] {
        m_site->object().call("PassConnectionForSP", Variant(database), Variant(widgets::qt::to_string(user)));
    });
}

void VynTreeViewWidget::refresh()
{
    guarded([&] { m_site->object().call("Refresh"); });
}

QString VynTreeViewWidget::getSelectedColumns(const QString& delim)
{
    return text_of("GetSelectedColumns", Variant(widgets::qt::to_string(delim)));
}

QString VynTreeViewWidget::getSelectedTables(const QString& delim)
{
    return text_of("GetSelectedTables", Variant(widgets::qt::to_string(delim)));
}

QString VynTreeViewWidget::getSelectedTablesColumns(const QString& delim)
{
    return text_of("GetSelectedTablesColumns", Variant(widgets::qt::to_string(delim)));
}

QString VynTreeViewWidget::getSelectedStoredProcedure()
{
    return text_of("GetSelectedStoredProcedure");
}

QString VynTreeViewWidget::getSelectedPackage()
{
    return text_of("GetSelectedPackage");
}

QString VynTreeViewWidget::getSelectStatement()
{
    return text_of("GetSelectStatement");
}

QString VynTreeViewWidget::getSQLStatement()
{
    return text_of("GetSQLStatement");
}

QString VynTreeViewWidget::getSPCode(bool isScript, bool isClass)
{
    return text_of("GetSPCode", Variant::boolean(isScript), Variant::boolean(isClass));
}

QString VynTreeViewWidget::getSPHeader()
{
    return text_of("GetSPHeader");
}

QString VynTreeViewWidget::getInOut()
{
    return text_of("GetInOut");
}

void VynTreeViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    guarded([&] { fit_control(); });
}

// The control fills the widget: its extent follows the widget's size, and the control sizes its tree.
void VynTreeViewWidget::fit_control()
{
    // Until place() has created the view there is no scale to convert with.
    if (!m_site || !m_view)
        return;
    auto twips = m_view->twips_per_pixel();
    // A widget of 320 by 240 pixels at 15 twips a pixel gives an extent of 4800 by 3600. When the
    // tree's size changes in turn, the view resizes itself in its size_changed().
    m_site->set_extent(Extent { static_cast<float>(width() * twips), static_cast<float>(height() * twips) });
}

// Unlike guarded(), this gives an empty value without emitting failed() when there is no control,
// so reading properties of an unplaced widget stays quiet. A read that throws is reported and also
// gives an empty value.
Variant VynTreeViewWidget::get(const char* property) const
{
    if (!m_site)
        return {};
    try {
        return m_site->object().get(property);
    } catch (const std::exception& error) {
        // Reporting emits a signal, which is not const, while the property getters have to be.
        const_cast<VynTreeViewWidget*>(this)->report(error);
        return {};
    }
}

bool VynTreeViewWidget::get_flag(const char* property) const
{
    auto value = get(property);
    return !value.is_empty() && value.to_bool();
}

int VynTreeViewWidget::get_number(const char* property) const
{
    auto value = get(property);
    return value.is_empty() ? 0 : value.to_int32();
}

void VynTreeViewWidget::put(const char* property, Variant value)
{
    guarded([&] { m_site->object().put(property, std::move(value)); });
}

// Calls a method of the control and returns its result as text. After a failure the text is empty
// and failed() has already been emitted, so an empty result alone does not tell a failure from an
// empty selection.
template<class... Args>
QString VynTreeViewWidget::text_of(const char* method, Args... args)
{
    QString text;
    guarded([&] { text = shown_text(m_site->object().call(method, std::move(args)...)); });
    return text;
}

// Runs work that needs the control. With no control the work is skipped and failed() repeats the
// placement error; an exception derived from std::exception is reported and goes no further.
template<class Work>
void VynTreeViewWidget::guarded(Work work)
{
    if (!m_site) {
        emit failed(QStringLiteral("%1 cannot be placed: %2").arg(QLatin1String(kProgId), m_placement_error));
        return;
    }
    try {
        work();
    } catch (const std::exception& error) {
        report(error);
    }
}

void VynTreeViewWidget::report(const std::exception& error)
{
    emit failed(widgets::qt::error_text(error));
}

void VynTreeViewWidget::show_message(const QString& text)
{
    // The dialog is modal, so without a connected receiver the control's call waits here until the
    // user dismisses it.
    if (isSignalConnected(QMetaMethod::fromSignal(&VynTreeViewWidget::messageShown)))
        emit messageShown(text);
    else
        QMessageBox::information(this, QString(), text);
}

}
