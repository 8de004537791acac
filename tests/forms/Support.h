#pragma once

#include "vyn/runtime/Error.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace vyn::forms::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vyn-forms-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Runs the call and expects the runtime's error with this number; returns its description.
template<class Call>
std::string expect_error(std::int32_t number, Call call)
{
    try {
        call();
        ADD_FAILURE() << "no error raised, expected " << number;
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), number) << error.what();
        return error.description();
    }
    return {};
}

}
