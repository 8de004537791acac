// The same host as a Qt application: the control as a QWidget, connected as HALVO (the password
// comes on standard input); the statement after the user opens HALVO and ticks ORDERS.
#include <vyn/widgets/qt/TreeModel.h>
#include <vyn/widgets/qt/TreeViewWidget.h>
#include <vyn/widgets/qt/VynTreeViewWidget.h>

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string password;
    std::getline(std::cin, password);

    vyn::VynTreeViewWidget tree;
    QObject::connect(&tree, &vyn::VynTreeViewWidget::failed, [](const QString& message) {
        std::cerr << "qt_consumer: " << message.toStdString() << '\n';
        std::exit(1);
    });
    tree.setDatabaseAlias("tvxd");
    tree.setUserName("HALVO");
    tree.setPassword(QString::fromStdString(password));
    tree.connectToTarvex();

    auto& model = tree.treeView()->tree_model();
    auto find = [&](const QModelIndex& parent, const char* text) {
        return model.match(model.index(0, 0, parent), Qt::DisplayRole, QString::fromUtf8(text), 1, Qt::MatchExactly)
            .value(0);
    };
    auto halvo = find(find({}, "Tarvex DB"), "HALVO");
    tree.treeView()->open(halvo);
    tree.treeView()->click(find(halvo, "ORDERS"));
    std::cout << tree.getSQLStatement().toStdString() << '\n';
    return 0;
}
