/*
 * Helpers shared by the Qt widget tests: a scoped diversion of model tester warnings, a recorder
 * of tree events and a node builder. A Qt message handler is a plain function with no context
 * argument, so the collected messages and the displaced handler live in globals, and only one
 * ModelTesterLog may be alive at a time.
 */
#include "QtSupport.h"

#include "vyn/widgets/Node.h"
#include "vyn/widgets/Nodes.h"

#include <QtGlobal>

#include <algorithm>

namespace vyn::widgets::qt::test {

namespace {

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category may be null and must be tested before a string_view is built from it.
    if (context.category && std::string_view(context.category) == "qt.modeltest")
        g_messages.push_back(message);
    else if (g_previous)
        g_previous(type, context, message);
}

}

ModelTesterLog::ModelTesterLog()
{
    // The list outlives each log object, so a new log has to start by emptying it.
    g_messages.clear();
    g_previous = qInstallMessageHandler(collect);
}

ModelTesterLog::~ModelTesterLog()
{
    qInstallMessageHandler(g_previous);
}

const QStringList& ModelTesterLog::messages() const noexcept
{
    return g_messages;
}

std::size_t EventLog::count(std::string_view event) const
{
    return static_cast<std::size_t>(
        std::count_if(raised.begin(), raised.end(), [event](const Raised& r) { return r.event == event; }));
}

void EventLog::expand(Node& node)
{
    // Recorded before on_expand runs, so events the callback causes come later in the list.
    raised.push_back({ "Expand", Ref<Node>(&node) });
    if (on_expand)
        on_expand(node);
}

void EventLog::node_click(Node& node)
{
    raised.push_back({ "NodeClick", Ref<Node>(&node) });
}

void EventLog::mouse_up(std::int16_t& button, std::int16_t& shift, float& x, float& y)
{
    raised.push_back({ "MouseUp", {}, button, shift, x, y });
}

Ref<Node> add_child(Node& parent, std::u16string_view text, std::u16string_view image, bool placeholder)
{
    auto& nodes = parent.tree_view()->nodes();
    auto child = nodes.add(parent, tvwChild, { .text = String(text), .image = String(image) });
    // The placeholder goes under the new child, not under parent.
    if (placeholder)
        nodes.add(*child, tvwChild, { .text = u"DUMNOD" });
    return child;
}

}
