#pragma once

#include "vyn/runtime/Error.h"
#include "vyn/runtime/String.h"
#include "vyn/widgets/TreeView.h"

#include <QString>

#include <exception>
#include <functional>

namespace vyn::widgets::qt {

// Automation strings and Qt's strings are both UTF-16: the units pass over unchanged.
inline QString to_qstring(StringView text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline String to_string(const QString& text)
{
    return String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// "Error <number>: <description>" for the runtime's errors, "Error: <what>" for any other.
inline QString error_text(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Error*>(&error))
        return QStringLiteral("Error %1: %2")
            .arg(failure->number())
            .arg(QString::fromStdString(failure->description()));
    return QStringLiteral("Error: %1").arg(QString::fromUtf8(error.what()));
}

// What the tree's event handlers throw reaches `show` as its error text.
inline void show_errors(TreeView& tree, std::function<void(const QString&)> show)
{
    tree.set_error_sink([show = std::move(show)](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            show(error_text(error));
        } catch (...) {
            show(QStringLiteral("Error"));
        }
    });
}

}
