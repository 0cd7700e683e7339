// Every export test starts and ends with no settings block, as a fresh
// process would.
#pragma once

#include <gtest/gtest.h>

#include "SlapSplit.h"

class SlapSplitTest : public ::testing::Test
{
protected:
    void SetUp() override { DestroySlapSplitParameter(); }
    void TearDown() override { DestroySlapSplitParameter(); }
};

// Releases a result at the end of a scope, whatever the test's path.
class CHeldResult
{
public:
    CHeldResult() = default;
    ~CHeldResult() { DestroySlapSplitResult1(&m_pResult); }
    CHeldResult(const CHeldResult&) = delete;
    CHeldResult& operator=(const CHeldResult&) = delete;
    SlapSplitResultType** operator&() { return &m_pResult; }
    SlapSplitResultType* operator->() const { return m_pResult; }
    SlapSplitResultType* Get() const { return m_pResult; }

private:
    SlapSplitResultType* m_pResult = nullptr;
};
