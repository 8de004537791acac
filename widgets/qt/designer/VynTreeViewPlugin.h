/*
 * Declares the plugin class through which Qt creates the tree control in forms. Qt recognises it
 * by the interface id in its metadata, and the host initializes it before asking createWidget()
 * for widgets.
 */
#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace vyn::designer {

// Offers vyn::VynTreeViewWidget to Qt Designer and to QUiLoader.
class VynTreeViewPlugin final : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.QDesignerCustomWidgetInterface")
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    explicit VynTreeViewPlugin(QObject* parent = nullptr);

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    QWidget* createWidget(QWidget* parent) override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* core) override;
    QString domXml() const override;

private:
    // Set by initialize() and not cleared again, so isInitialized() stays true afterwards.
    bool m_initialized = false;
};

}
