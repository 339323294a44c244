// The folders of a batch test: an "in" source and an "out" target folder in
// a temporary folder of the test's own, made after the test kit's set-up.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "XpTestSupport.h"
#include "ZfFrameworkTestKit.h"

namespace zftest {

class BatchFoldersTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        m_source = m_dir.file("in");
        m_target = m_dir.file("out");
        ASSERT_EQ(0, ::mkdir(m_source.c_str(), 0755));
        ASSERT_EQ(0, ::mkdir(m_target.c_str(), 0755));
    }

    xptest::TempDir m_dir;
    std::string m_source, m_target;
};

} // namespace zftest
