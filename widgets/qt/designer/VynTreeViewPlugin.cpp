#include "VynTreeViewPlugin.h"

#include "vyn/widgets/qt/Pixmap.h"
#include "vyn/widgets/qt/VynTreeViewWidget.h"

#include "vyn/widgets/ImageList.h"

#include <QIcon>

namespace vyn::designer {

VynTreeViewPlugin::VynTreeViewPlugin(QObject* parent)
    : QObject(parent)
{
}

QString VynTreeViewPlugin::name() const
{
    return QStringLiteral("vyn::VynTreeViewWidget");
}

QString VynTreeViewPlugin::group() const
{
    return QStringLiteral("VynTree");
}

QString VynTreeViewPlugin::toolTip() const
{
    return QStringLiteral("VynTreeView: a Tarvex database catalog to browse and pick from");
}

QString VynTreeViewPlugin::whatsThis() const
{
    return QStringLiteral("Shows the users, tables and columns (or packages, procedures and arguments) of a Tarvex "
                          "database, lets the user tick them and hands back lists, a SELECT statement and "
                          "stored-procedure calling code. Set databaseAlias and userName here; the password is "
                          "set in code and never saved in the form.");
}

QString VynTreeViewPlugin::includeFile() const
{
    // uic writes this path into the #include of the code it generates, so it has to resolve on the
    // include path of a project that uses the form.
    return QStringLiteral("vyn/widgets/qt/VynTreeViewWidget.h");
}

// The control's toolbox bitmap, drawn by the widget library (no image format plugin needed), and
// drawn anew at twice the size for screens of two pixels a unit.
QIcon VynTreeViewPlugin::icon() const
{
    QIcon icon(widgets::qt::pixmap_of(widgets::toolbox_bitmap()));
    icon.addPixmap(widgets::qt::pixmap_of(widgets::toolbox_bitmap(2), 2));
    return icon;
}

bool VynTreeViewPlugin::isContainer() const
{
    return false;
}

QWidget* VynTreeViewPlugin::createWidget(QWidget* parent)
{
    // Ownership goes to the parent, as with other Qt widgets.
    return new VynTreeViewWidget(parent);
}

bool VynTreeViewPlugin::isInitialized() const
{
    return m_initialized;
}

void VynTreeViewPlugin::initialize(QDesignerFormEditorInterface*)
{
    m_initialized = true;
}

QString VynTreeViewPlugin::domXml() const
{
    return QStringLiteral(R"(<ui language="c++">
  <widget class="vyn::VynTreeViewWidget" name="vynTreeView">
    <property name="geometry"><rect><x>0</x><y>0</y><width>320</width><height>240</height></rect></property>
    <property name="controlEnabled"><bool>true</bool></property>
  </widget>
</ui>
)");
}

}
