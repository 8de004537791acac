#include "output/NodeScan.h"
#include "tree/NodeKeys.h"

#include "vyn/codegen/Interface.h"
#include "vyn/runtime/CreateObject.h"

namespace vyn::vyntree {

Dispatch& VynTreeView::code_generator_instance()
{
    if (!m_SPCodeGenerator)
        m_SPCodeGenerator = create_object(codegen::kProgId);
    return *m_SPCodeGenerator;
}

void VynTreeView::give_generator_database(const Ref<Dispatch>& db)
{
    code_generator_instance().call("SetDatabase", Variant(db));
    m_GeneratorDatabase = db;
}

// The generator describes the packages of the database the tree shows, however the control was
// connected to it.
Dispatch& VynTreeView::code_generator_for_tree()
{
    auto& generator = code_generator_instance();
    if (m_Database && m_GeneratorDatabase != m_Database)
        give_generator_database(m_Database);
    return generator;
}

namespace {

// The generator's arguments for a ticked procedure: the package, the name, and for a name the
// package has several subprograms of, which one the node stands for.
std::vector<Variant> code_arguments(const String& package, const Node& procedure, Overloads& overloads)
{
    std::vector<Variant> arguments { Variant(package), Variant(procedure.text()) };
    if (auto overload = overloads.of(procedure); overload.count > 1)
        arguments.emplace_back(std::int32_t { overload.number });
    return arguments;
}

}

String VynTreeView::GetSPCode(bool isScript, bool isClass)
{
    String result;
    auto package = GetSelectedPackage();
    if (package.empty())
        return result;
    std::string_view operation = isScript ? "GetScriptCode" : isClass ? "GetClassCode" : "GetCode";
    Overloads overloads;
    scan([&](Node& node) {
        if (node.image_key() != kTickedProcedureKey || node.text() == kPlaceholderText)
            return true;
        try {
            auto& generator = code_generator_for_tree();
            auto arguments = code_arguments(package, node, overloads);
            result += generator.invoke(generator.id_of(operation), InvokeKind::Method, arguments).to_string();
            return true;
        } catch (const std::exception&) {
            return false; // a generator failure ends the scan like an unreadable node
        }
    });
    return result;
}

String VynTreeView::GetSPHeader()
{
    auto package = GetSelectedPackage();
    if (package.empty())
        return {};
    return code_generator_for_tree().call("GetHeader", Variant(package)).to_string();
}

String VynTreeView::GetInOut()
{
    String result;
    scan([&](Node& node) {
        if (node.image_key() != kArgumentKey || node.text() == kPlaceholderText)
            return true;
        auto procedure = node.parent();
        if (!procedure || procedure->image_key() != kTickedProcedureKey || !contains(node.text(), kInOutMode))
            return true;
        auto space = node.text().find(u' ');
        if (space == String::npos)
            return false;
        result.append(node.text(), 0, space);
        return true;
    });
    return result;
}

}
