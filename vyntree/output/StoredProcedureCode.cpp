/*
 * Produces code for the selected package by handing names from the tree to a code generator
 * object, and lists the in/out arguments of selected procedures. The generator is created on first
 * use and then kept, so the database set on it when a connection is passed in still applies to
 * later calls.
 */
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

String VynTreeView::GetSPCode(bool isScript, bool isClass)
{
    String result;
    auto package = GetSelectedPackage();
    if (package.empty())
        return result;
    // isScript takes precedence when both flags are set.
    std::string_view operation = isScript ? "GetScriptCode" : isClass ? "GetClassCode" : "GetCode";
    scan([&](Node& node) {
        if (node.image_key() != kSelectedProcedure || node.text() == kPlaceholderText)
            return true;
        try {
            result += code_generator_instance().call(operation, Variant(package), Variant(node.text())).to_string();
            return true;
        } catch (const std::exception&) {
            // The code produced before the failure is still returned.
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
    return code_generator_instance().call("GetHeader", Variant(package)).to_string();
}

String VynTreeView::GetInOut()
{
    String result;
    scan([&](Node& node) {
        if (node.image_key() != kColumnKind || node.text() == kPlaceholderText)
            return true;
        auto procedure = node.parent();
        if (!procedure || procedure->image_key() != kSelectedProcedure || !contains(node.text(), kInOutMode))
            return true;
        // load_arguments puts the name first, so the text up to the first space is the name; an
        // argument without a name starts with the space and adds nothing.
        auto space = node.text().find(u' ');
        if (space == String::npos)
            return false;
        result.append(node.text(), 0, space);
        return true;
    });
    return result;
}

}
