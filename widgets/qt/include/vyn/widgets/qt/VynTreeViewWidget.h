#pragma once

#include "vyn/framework/Container.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

namespace vyn {

namespace widgets::qt {
class TreeViewWidget;
}

// The VynTreeView control as a QWidget: a form of its own (a Container) holds the control, found
// by ProgID in the registry, and the control's tree shows in the Qt view. The properties and
// methods of the control are Qt properties and slots; the control's MouseUp is the signal
// mouseUp. The password alone is no Qt property, so that no form editor shows or saves it: it is
// set in code, with setPassword. Any failure of the control reaches failed() instead of the caller's event loop, and
// the control's message boxes reach messageShown() (a dialog when nothing is connected to it).
//
//     vyn::VynTreeViewWidget tree;
//     tree.setDatabaseAlias("tvxd");
//     tree.setUserName("HALVO");
//     tree.setPassword(password);
//     tree.connectToTarvex();
//     QObject::connect(&tree, &vyn::VynTreeViewWidget::mouseUp, [&] { show(tree.getSQLStatement()); });
//     tree.show();
//
// When the control cannot be placed (not registered, say) the widget shows why and its
// properties read as empty; placementError() has the text.
class VynTreeViewWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString databaseAlias READ databaseAlias WRITE setDatabaseAlias)
    Q_PROPERTY(QString userName READ userName WRITE setUserName)
    Q_PROPERTY(bool storedProcedure READ storedProcedure WRITE setStoredProcedure)
    Q_PROPERTY(bool masterTableSelection READ masterTableSelection WRITE setMasterTableSelection)
    // ForeColor is the control's OLE colour (0x00BBGGRR) as a QColor; code that uic made from a form
    // that saved it as a number still sets it.
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(BackStyle backStyle READ backStyle WRITE setBackStyle)
    // The control's own Enabled and Font, kept and saved but applied to nothing (the widget's
    // enabled and font are Qt's).
    Q_PROPERTY(bool controlEnabled READ controlEnabled WRITE setControlEnabled)
    Q_PROPERTY(QFont controlFont READ controlFont WRITE setControlFont)

public:
    static constexpr const char* kProgId = "VynTreeControl.VynTreeView";

    // The control's BackStyle values.
    enum BackStyle { Transparent = 0, Opaque = 1 };
    Q_ENUM(BackStyle)

    explicit VynTreeViewWidget(QWidget* parent = nullptr);
    VynTreeViewWidget(Registry registry, QWidget* parent);
    ~VynTreeViewWidget() override;

    // The members a Qt developer calls are spelt as Qt spells them: uic-generated code calls
    // set<Property>, and Qt code around them is camelCase.
    // NOLINTBEGIN(readability-identifier-naming)
    // The control object, or nullptr when it could not be placed.
    Dispatch* control() const noexcept;
    widgets::qt::TreeViewWidget* treeView() const noexcept { return m_view; }
    const QString& placementError() const noexcept { return m_placement_error; }

    QString databaseAlias() const;
    void setDatabaseAlias(const QString& alias);
    QString userName() const;
    void setUserName(const QString& name);
    void setPassword(const QString& password);
    bool storedProcedure() const;
    void setStoredProcedure(bool on);
    bool masterTableSelection() const;
    void setMasterTableSelection(bool on);
    QColor foreColor() const;
    void setForeColor(const QColor& color);
    // An OLE colour, 0x00BBGGRR.
    void setForeColor(int color);
    BackStyle backStyle() const;
    void setBackStyle(BackStyle style);
    void setBackStyle(int style);
    bool controlEnabled() const;
    void setControlEnabled(bool on);
    QFont controlFont() const;
    void setControlFont(const QFont& font);

    QSize sizeHint() const override;

public slots:
    void connectToTarvex();
    // Hands over a database object of the server, opened elsewhere, for the user `user`.
    void passConnection(vyn::Ref<vyn::Dispatch> database, const QString& user);
    void passConnectionForSP(vyn::Ref<vyn::Dispatch> database, const QString& user);
    void refresh();
    QString getSelectedColumns(const QString& delim);
    QString getSelectedTables(const QString& delim);
    QString getSelectedTablesColumns(const QString& delim);
    QString getSelectedStoredProcedure();
    QString getSelectedPackage();
    QString getSelectStatement();
    QString getSQLStatement();
    QString getSPCode(bool isScript, bool isClass);
    QString getSPHeader();
    QString getInOut();

signals:
    // A mouse button was released over the tree: button 1 left, 2 right, 4 middle; shift 1
    // Shift, 2 Ctrl, 4 Alt; x and y in twips from the tree's top left corner.
    void mouseUp(int button, int shift, float x, float y);
    void messageShown(const QString& text);
    void failed(const QString& message);

    // NOLINTEND(readability-identifier-naming)

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(Registry registry);
    void fit_control();
    Variant get(const char* property) const;
    // A flag or number property, false or 0 where the control gives nothing.
    bool get_flag(const char* property) const;
    int get_number(const char* property) const;
    void put(const char* property, Variant value);
    template<class... Args>
    QString text_of(const char* method, Args... args);
    template<class Work>
    void guarded(Work work);
    void report(const std::exception& error);
    void show_message(const QString& text);

    std::unique_ptr<Container> m_container;
    Site* m_site = nullptr;
    widgets::qt::TreeViewWidget* m_view = nullptr;
    QString m_placement_error;
};

}
