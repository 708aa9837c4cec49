// Virtual memory: reserved pages become usable when committed, lose their contents when
// decommitted, and a refused reservation is reported as null.
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(VirtualMemory, PageSizeIsAPowerOfTwoAndAProcessorIsThere) {
    size_t page = plat::PageSize();
    EXPECT_GE(page, 4096u);
    EXPECT_EQ(page & (page - 1), 0u);
    EXPECT_GE(plat::ProcessorCount(), 1);
}

TEST(VirtualMemory, CommittedPagesAreZeroAndWritableAndDecommitDropsTheirContents) {
    size_t page = plat::PageSize();
    size_t size = 3 * page + 100;
    auto* p = static_cast<unsigned char*>(plat::ReserveMemory(size));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(plat::CommitMemory(p, size));
    for (size_t i = 0; i < size; i += 97)
        EXPECT_EQ(p[i], 0u);
    std::memset(p, 0xAB, size);
    EXPECT_EQ(p[size - 1], 0xAB);
    // Only the middle page goes; its neighbours keep what was written.
    ASSERT_TRUE(plat::DecommitMemory(p + page, page));
    ASSERT_TRUE(plat::CommitMemory(p + page, page));
    EXPECT_EQ(p[page], 0u);
    EXPECT_EQ(p[2 * page - 1], 0u);
    EXPECT_EQ(p[page - 1], 0xAB);
    EXPECT_EQ(p[2 * page], 0xAB);
    EXPECT_TRUE(plat::ReleaseMemory(p, size));
}

TEST(VirtualMemory, ReserveAndCommitInOneStepAndARefusedReservation) {
    void* p = plat::ReserveAndCommitMemory(10000);
    ASSERT_NE(p, nullptr);
    static_cast<char*>(p)[9999] = 1;
    EXPECT_TRUE(plat::ReleaseMemory(p, 10000));

    plat::SetVirtualMemoryFailHook([](size_t size) { return size > 5000; });
    EXPECT_EQ(plat::ReserveAndCommitMemory(10000), nullptr);
    void* small = plat::ReserveAndCommitMemory(100);
    EXPECT_NE(small, nullptr);
    plat::SetVirtualMemoryFailHook(nullptr);
    EXPECT_TRUE(plat::ReleaseMemory(small, 100));
    EXPECT_EQ(plat::ReserveMemory(0), nullptr);
}

} // namespace
